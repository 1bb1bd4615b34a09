// Child processes for tests: posix_spawn with pipes, ended by PID.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quorvex::testing {
namespace {

// Keeps each inherited entry whose key, the text before the first '=', is not in `changes`, then
// adds one "key=value" for each change that has a value, so a change holding nothing drops the
// variable.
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

// The pointers point into the strings of `texts`, so they stay valid only while `texts` lives
// unchanged; the trailing null ends the array as posix_spawn expects.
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
    // O_CLOEXEC keeps the child from inheriting the parent's ends; only the descriptors that dup2
    // places on stdin and stdout lose the flag and survive exec, so the child does not hold its
    // own input's write end open.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Read = platform::UniqueFd(fds[0]);
    Write = platform::UniqueFd(fds[1]);
  }
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* Get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const EnvironmentChanges& environment) {
  Pipe in, out;
  SpawnActions actions;
  // The child reads stdin from the input pipe and writes stdout into the output pipe; its stderr
  // is this process's.
  posix_spawn_file_actions_adddup2(actions.Get(), in.Read.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), out.Write.Get(), STDOUT_FILENO);
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  // at(0) throws std::out_of_range for an empty argv; the path is used as given, with no PATH
  // search. The temporary pointer vectors live until the end of this statement, so they outlast
  // the call.
  const int rc = ::posix_spawn(&pid_, args.at(0).c_str(), actions.Get(), nullptr,
                               Pointers(args).data(), Pointers(env).data());
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  // The parent keeps only the input's write end and the output's read end; the other ends close
  // when `in` and `out` go out of scope, so the reader of each pipe sees its end.
  input_ = std::move(in.Write);
  output_.reset(::fdopen(out.Read.Release(), "r"));
  if (!output_) throw std::runtime_error("fdopen failed");
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (!waited_) {
    Signal(SIGKILL);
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
    // A last line without a line break is still returned: "ab" then end gives "ab", and the next
    // call gives nothing.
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
  // Once the child is reaped its PID may belong to another process, so no signal is sent.
  if (!waited_ && pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::Wait() {
  if (waited_) return status_;
  // Only EINTR is retried; any other failure still marks the child as waited.
  while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return status_;
}

std::optional<int> ChildProcess::Poll() {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so the status stays unset.
  if (!waited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    waited_ = true;
  }
  return waited_ ? std::optional<int>(status_) : std::nullopt;
}

std::string RunAndCapture(const std::vector<std::string>& argv, int* status,
                          const EnvironmentChanges& environment) {
  ChildProcess child(argv, environment);
  // Closing the input lets a child that reads stdin see its end; reading everything before Wait
  // keeps a full pipe from blocking the child forever.
  child.CloseInput();
  std::string output = child.ReadAll();
  const int result = child.Wait();
  if (status != nullptr) *status = result;
  return output;
}

}  // namespace quorvex::testing
