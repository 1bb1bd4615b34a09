// Runs quorvex-cli as a child process (argv, no shell) with standard input from a string and
// returns its exit status and output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/geo/test_files.h"

namespace quorvex::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

// `program` replaces quorvex-cli's path (a symlink to it, say); `cwd` is the child's working
// folder; `env` sets variables for the child on top of this process's environment.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& program = QUORVEX_CLI, const std::string& cwd = "",
                        const EnvironmentChanges& env = {}) {
  TempDir dir;
  const std::string in_path = dir.Write("stdin", input);
  const std::string out_path = dir.Path("stdout");
  const std::string err_path = dir.Path("stderr");
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // Built before the fork: the child only calls async-signal-safe functions.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : env) replaced |= entry.starts_with(name + "=");
    if (!replaced) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Ends with the test, also when the test crashes or is ended by its time-out.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  CliResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = TempDir::Read(out_path);
  result.err = TempDir::Read(err_path);
  return result;
}

}  // namespace quorvex::testing
