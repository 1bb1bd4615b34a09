/*
 * Starts a program with its standard input and output on anonymous pipes and keeps the parent's
 * ends: input_ to write to, output_ to read lines from, process_ to wait on. The constructor makes
 * both pipes inheritable, then clears the inherit flag on the parent's ends so the child receives
 * only its own ends. ReadLine keeps unread bytes in pending_ across calls. Closing the input is
 * how a test asks the child to end; the destructor does that, waits up to five seconds and
 * otherwise terminates the program with exit code 1.
 */
#include "tests/platform/windows/child_program.h"

#include <stdexcept>

#include "tests/support/windows/command_line.h"

namespace quorvex::testing {

ChildProgram::ChildProgram(const std::vector<std::string>& argv) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE childInput = nullptr;
  HANDLE childOutput = nullptr;
  // In the first pipe the child reads and the parent writes; in the second pipe the roles are
  // reversed.
  if (!::CreatePipe(&childInput, &input_, &inherit, 0)) throw std::runtime_error("CreatePipe");
  if (!::CreatePipe(&output_, &childOutput, &inherit, 0)) {
    ::CloseHandle(childInput);
    ::CloseHandle(input_);
    throw std::runtime_error("CreatePipe");
  }
  // Our ends stay with us.
  ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = CommandLine(argv);
  PROCESS_INFORMATION process{};
  // The child inherits the child ends, and the parent closes its own copies at once, so ReadFile
  // on output_ sees the end of output when the child exits instead of waiting on a writer the
  // parent still holds.
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
  ::CloseHandle(childInput);
  ::CloseHandle(childOutput);
  if (!started) {
    ::CloseHandle(input_);
    ::CloseHandle(output_);
    throw std::runtime_error("cannot start " + argv.front());
  }
  ::CloseHandle(process.hThread);
  process_ = process.hProcess;
  pid_ = process.dwProcessId;
}

ChildProgram::~ChildProgram() {
  CloseInput();
  if (!Wait(5000)) ::TerminateProcess(process_, 1);
  ::CloseHandle(output_);
  ::CloseHandle(process_);
}

std::optional<std::string> ChildProgram::ReadLine() {
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      // Dropping a trailing '\r' makes a child that writes CRLF give the same lines as one that
      // writes LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char buffer[256];
    DWORD read = 0;
    // A failed read or a read of zero bytes means the output has ended; text left in pending_
    // without a line break is never returned.
    if (!::ReadFile(output_, buffer, sizeof buffer, &read, nullptr) || read == 0) {
      return std::nullopt;
    }
    pending_.append(buffer, read);
  }
}

void ChildProgram::CloseInput() noexcept {
  // Clearing input_ turns a second call, such as the destructor's after the test's own call, into
  // nothing.
  if (input_ != nullptr) ::CloseHandle(input_);
  input_ = nullptr;
}

std::optional<std::uint32_t> ChildProgram::Wait(std::uint32_t milliseconds) {
  if (::WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_, &code)) return std::nullopt;
  return code;
}

}  // namespace quorvex::testing
