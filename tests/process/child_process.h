// Test processes: a copy of the helper program under a chosen name, and children started from
// it that are ended and reaped by PID when the test is done with them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::test {

// A private temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Copies the helper program to `target`, executable.
void CopyHelperTo(const std::filesystem::path& target);

// A name no other process of the machine bears: a prefix, this process's PID and a counter.
std::string UniqueImageName(const std::string& prefix);

class Child {
 public:
  // Starts `program` with `args` (no shell); the test fails when it cannot start.
  Child(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits for the child to end; its wait status.
  int Wait();
  // The wait status if the child has ended, without waiting.
  std::optional<int> Poll();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace quorvex::test
