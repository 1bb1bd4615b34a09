// Test processes started without a shell, always reaped.
#include "child_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace quorvex::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void CopyHelperTo(const std::filesystem::path& target) {
  std::filesystem::copy_file(QUORVEX_PROCESS_TEST_HELPER, target);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
}

std::string UniqueImageName(const std::string& prefix) {
  static int counter = 0;
  return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

Child::Child(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // glibc's posix_spawn returns only once the child has run execve, so its exe link already
  // names the program when the test looks.
  const int error = ::posix_spawn(&pid_, texts[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(error);
  }
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);  // our own child, by its PID, not yet reaped: the PID is still ours
    Wait();
  }
}

int Child::Wait() {
  if (!status_ && pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }
  return status_.value_or(-1);
}

std::optional<int> Child::Poll() {
  if (!status_ && pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }
  return status_;
}

}  // namespace quorvex::test
