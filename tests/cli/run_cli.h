// Runs quorvex-cli as a child process (argv, no shell) with standard input from a string and
// returns its exit status and output.
#pragma once

#include <string>
#include <vector>

#include "tests/geo/test_files.h"
#include "tests/support/run_program.h"

namespace quorvex::testing {

using CliResult = ProgramResult;

// `program` replaces quorvex-cli's path (a symlink to it, say); `cwd` is the child's working
// folder; `env` sets variables for the child on top of this process's environment.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& program = QUORVEX_CLI, const std::string& cwd = "",
                        const EnvironmentSettings& env = {}) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, input, cwd, env);
}

}  // namespace quorvex::testing
