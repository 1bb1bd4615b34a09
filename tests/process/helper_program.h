// The process tests' helper program (test_helper_main.cpp), copied under names of the test's
// choosing so that its processes are told apart by their image names.
#pragma once

#include <filesystem>
#include <string>

namespace quorvex::test {

// Copies the helper program to `target`, executable.
void CopyHelperTo(const std::filesystem::path& target);

// A name no other process of the machine bears: a prefix, this process's PID and a counter.
std::string UniqueImageName(const std::string& prefix);

}  // namespace quorvex::test
