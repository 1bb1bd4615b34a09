// A program started by a Windows-layer test, with its standard input and output on pipes: the
// test reads its lines and ends it by closing its input. A program still running when the owner
// goes is ended.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::testing {

class ChildProgram {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit ChildProgram(const std::vector<std::string>& argv);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  std::uint32_t Pid() const noexcept { return pid_; }
  // One line of output without its line break; nothing at the end of the output.
  std::optional<std::string> ReadLine();
  void CloseInput() noexcept;
  // The exit code once the program has ended, waiting at most `milliseconds`.
  std::optional<std::uint32_t> Wait(std::uint32_t milliseconds);

 private:
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::uint32_t pid_ = 0;
  std::string pending_;
};

}  // namespace quorvex::testing
