// Runs a program to its end from an argument vector (no shell), with standard input from a string,
// and returns its exit status and what it wrote. Portable: each platform starts programs its own
// way (posix/run_program.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvex::testing {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Variables set for the program on top of this process's environment.
using EnvironmentSettings = std::vector<std::pair<std::string, std::string>>;

// `cwd` is the program's working folder (empty: this process's). Throws std::runtime_error when
// the program cannot be started at all.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::string& cwd = "", const EnvironmentSettings& env = {});

}  // namespace quorvex::testing
