// A program started by a test or benchmark with its standard input and output on pipes. Started
// from an argument vector, never a shell, as the leader of a process group of its own: when the
// owner goes out of scope while the program runs, the whole group is ended. The program also ends
// when the thread that started it ends, so a test that crashes or is ended by its time-out leaves
// nothing running.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace quorvex::testing {

// Changes to the inherited environment: a value sets the variable, nothing removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const EnvironmentChanges& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const noexcept { return pid_; }
  void WriteLine(const std::string& line);
  // One line of output without its line break; nothing at the end of the output.
  std::optional<std::string> ReadLine();
  std::string ReadAll();
  // WriteLine, then ReadLine; throws when the program ends without an answer.
  std::string Ask(const std::string& line);
  void CloseInput() noexcept { input_.Reset(); }
  // Sends `signal` to the program itself, not to its group.
  void Signal(int signal) noexcept;
  // The read end of the program's standard output.
  int OutputFd() const noexcept { return ::fileno(output_.get()); }
  // Waits for the end; returns the wait status.
  int Wait();
  // The wait status if the program has ended, without waiting.
  std::optional<int> Poll();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = 0;
  platform::UniqueFd input_;
  std::unique_ptr<std::FILE, FileCloser> output_;
};

// Runs a program to its end and returns its standard output; `status` receives the wait status.
std::string RunAndCapture(const std::vector<std::string>& argv, int* status = nullptr,
                          const EnvironmentChanges& environment = {});

}  // namespace quorvex::testing
