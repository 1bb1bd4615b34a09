// The single-instance lock between real processes: a second holder is refused, the lock frees
// when its holder ends, unusable runtime folders fall back to a private folder, and nothing
// started by the holder inherits the lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"

extern char** environ;

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;

// One lock_holder process; its first output line tells what it got.
class THolder {
 public:
  explicit THolder(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    UniqueFd childIn(in[0]), childOut(out[1]), ourOut(out[0]);
    stdin_ = UniqueFd(in[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    args.insert(args.begin(), LOCK_HOLDER);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, LOCK_HOLDER, &actions, nullptr, argv.data(), environ) != 0) {
      std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    childIn.Reset();
    childOut.Reset();
    char c;
    while (::read(ourOut.Get(), &c, 1) == 1 && c != '\n') line_ += c;
  }
  ~THolder() { End(); }
  const std::string& Line() const { return line_; }
  void End() {
    if (pid_ <= 0) return;
    stdin_.Reset();  // the holder ends when its input closes
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  UniqueFd stdin_;
  std::string line_;
};

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quorvex-lock-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "run");
    fs::create_directories(root_ / "tmp");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    runtime_ = (root_ / "run").string();
    base_ = (root_ / "tmp").string();
    fallback_ = base_ + "/quorvex-" + std::to_string(::geteuid());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::string runtime_, base_, fallback_;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  THolder first({runtime_, base_, "Zentarok"});
  EXPECT_EQ(first.Line(), "held " + runtime_ + "/Zentarok.lock");
  {
    THolder second({runtime_, base_, "Zentarok"});
    EXPECT_EQ(second.Line(), "other " + runtime_ + "/Zentarok.lock");
    THolder otherKey({runtime_, base_, "Another"});
    EXPECT_EQ(otherKey.Line(), "held " + runtime_ + "/Another.lock");
  }
  first.End();
  THolder third({runtime_, base_, "Zentarok"});
  EXPECT_EQ(third.Line(), "held " + runtime_ + "/Zentarok.lock");
}

TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
  std::string line;
  {
    THolder first({runtime_, base_, "Zentarok", "/bin/sleep"});
    line = first.Line();
  }
  const pid_t sleeper = std::stoi(line);
  ASSERT_EQ(::kill(sleeper, 0), 0) << "the started program should still run";
  THolder next({runtime_, base_, "Zentarok"});
  EXPECT_EQ(next.Line(), "held " + runtime_ + "/Zentarok.lock");
  ::kill(sleeper, SIGKILL);
}

// Runtime folders that must not be used: the lock goes to the private fallback folder.
TEST_F(InstanceLockTest, UnusableRuntimeFolderFallsBackToAPrivateFolder) {
  fs::create_directories(root_ / "shared");
  fs::permissions(root_ / "shared", fs::perms::owner_all | fs::perms::group_all);
  fs::create_directory_symlink(root_ / "run", root_ / "link");
  const std::string cases[] = {"", "relative/run", (root_ / "missing").string(),
                               (root_ / "shared").string(), (root_ / "link").string()};
  for (const std::string& runtime : cases) {
    THolder holder({runtime, base_, "Zentarok"});
    EXPECT_EQ(holder.Line(), "held " + fallback_ + "/Zentarok.lock") << runtime;
    struct stat st {};
    ASSERT_EQ(::lstat(fallback_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
}

TEST_F(InstanceLockTest, LockFileThatIsASymlinkIsNotFollowed) {
  const fs::path victim = root_ / "victim";
  fs::create_symlink(victim, runtime_ + "/Zentarok.lock");
  THolder holder({runtime_, base_, "Zentarok"});
  EXPECT_EQ(holder.Line(), "held " + fallback_ + "/Zentarok.lock");
  EXPECT_FALSE(fs::exists(victim));
}

TEST_F(InstanceLockTest, FallbackFolderNotOursGivesNoLock) {
  fs::create_directory_symlink(root_ / "run", fallback_);  // planted by someone else
  THolder viaSymlink({"", base_, "Zentarok"});
  EXPECT_EQ(viaSymlink.Line(), "unavailable ");
  fs::remove(fallback_);
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder owned by another user";
  fs::create_directory(fallback_);
  fs::permissions(fallback_, fs::perms::owner_all);
  ASSERT_EQ(::chown(fallback_.c_str(), 65534, 65534), 0);
  THolder foreign({"", base_, "Zentarok"});
  EXPECT_EQ(foreign.Line(), "unavailable ");
}

}  // namespace
}  // namespace quorvex::platform
