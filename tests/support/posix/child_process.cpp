// Child processes for tests: fork and execve with pipes, each in a process group of its own.
#include "tests/support/posix/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace quorvex::testing {
namespace {

std::vector<std::string> MergedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string key = text.substr(0, text.find('='));
    if (!changes.contains(key)) merged.push_back(text);
  }
  for (const auto& [key, value] : changes) {
    if (value) merged.push_back(key + "=" + *value);
  }
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct Pipe {
  platform::UniqueFd Read, Write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Read = platform::UniqueFd(fds[0]);
    Write = platform::UniqueFd(fds[1]);
  }
};

[[noreturn]] void FailInChild(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's side of the start, between fork and exec: only async-signal-safe calls. The child
// leads a process group of its own, so the owner ends whatever it starts in turn with it, and
// gets SIGKILL when this thread ends, so nothing outlives a test that crashed or was ended by its
// time-out. A failure is reported as errno through `report`.
[[noreturn]] void StartInChild(pid_t parent, int input, int output, int report, char* const* argv,
                               char* const* envp) {
  if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailInChild(report);
  if (::getppid() != parent) ::_exit(127);  // the parent ended before the signal was armed
  for (const auto& [from, to] :
       {std::pair{input, STDIN_FILENO}, std::pair{output, STDOUT_FILENO}}) {
    // dup2 onto itself keeps close-on-exec, so that case clears the flag instead.
    if (from == to ? ::fcntl(to, F_SETFD, 0) != 0 : ::dup2(from, to) != to) FailInChild(report);
  }
  ::execve(argv[0], argv, envp);
  FailInChild(report);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const EnvironmentChanges& environment) {
  Pipe in, out, report;
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  const std::vector<char*> argPointers = Pointers(args), envPointers = Pointers(env);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv.at(0) + ": fork failed");
  if (pid_ == 0) {
    StartInChild(parent, in.Read.Get(), out.Write.Get(), report.Write.Get(), argPointers.data(),
                 envPointers.data());
  }
  // Also here, so that the group exists before the first signal to it whichever side runs first.
  ::setpgid(pid_, pid_);
  report.Write.Reset();
  int error = 0;
  ssize_t n;
  while ((n = ::read(report.Read.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    Wait();
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  input_ = std::move(in.Write);
  output_.reset(::fdopen(out.Read.Release(), "r"));
  if (!output_) throw std::runtime_error("fdopen failed");
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (!waited_) {
    // Not reaped yet, so its PID, which names the group, cannot have been reused: whatever it
    // started in turn is ended with it.
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    Wait();
  }
}

void ChildProcess::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(input_.Get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the child");
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> ChildProcess::ReadLine() {
  std::string line;
  for (;;) {
    const int c = std::fgetc(output_.get());
    if (c == EOF) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += static_cast<char>(c);
  }
}

std::string ChildProcess::ReadAll() {
  std::string all;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, output_.get())) > 0) all.append(buffer, n);
  return all;
}

std::string ChildProcess::Ask(const std::string& line) {
  WriteLine(line);
  const std::optional<std::string> answer = ReadLine();
  if (!answer) throw std::runtime_error("no answer to '" + line + "'");
  return *answer;
}

void ChildProcess::Signal(int signal) noexcept {
  if (!waited_ && pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::Wait() {
  if (waited_) return status_;
  while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return status_;
}

std::optional<int> ChildProcess::Poll() {
  int status = 0;
  if (!waited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    waited_ = true;
  }
  return waited_ ? std::optional<int>(status_) : std::nullopt;
}

std::string RunAndCapture(const std::vector<std::string>& argv, int* status,
                          const EnvironmentChanges& environment) {
  ChildProcess child(argv, environment);
  child.CloseInput();
  std::string output = child.ReadAll();
  const int result = child.Wait();
  if (status != nullptr) *status = result;
  return output;
}

}  // namespace quorvex::testing
