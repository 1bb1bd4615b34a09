// The single-instance lock between real processes: a second holder is refused, the lock frees
// when its holder ends, unusable runtime folders fall back to a private folder under the user's
// state folder, a fallback that is not ours gives no lock, and nothing started by the holder
// inherits the lock.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "tests/support/temp_folder.h"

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
    root_ = folder_.Path();
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    runtime_ = (root_ / "run").string();
    // Neither the state folder nor its parent exists yet: the lock makes both.
    fallback_ = (root_ / "home/state/quorvex").string();
  }

  quorvex::testing::TempFolder folder_;
  fs::path root_;
  std::string runtime_, fallback_;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstEnds) {
  THolder first({runtime_, fallback_, "Zentarok"});
  EXPECT_EQ(first.Line(), "held " + runtime_ + "/Zentarok.lock");
  {
    THolder second({runtime_, fallback_, "Zentarok"});
    EXPECT_EQ(second.Line(), "other " + runtime_ + "/Zentarok.lock");
    THolder otherKey({runtime_, fallback_, "Another"});
    EXPECT_EQ(otherKey.Line(), "held " + runtime_ + "/Another.lock");
  }
  first.End();
  THolder third({runtime_, fallback_, "Zentarok"});
  EXPECT_EQ(third.Line(), "held " + runtime_ + "/Zentarok.lock");
}

TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
  std::string line;
  {
    THolder first({runtime_, fallback_, "Zentarok", "/bin/sleep"});
    line = first.Line();
  }
  const pid_t sleeper = std::stoi(line);
  ASSERT_EQ(::kill(sleeper, 0), 0) << "the started program should still run";
  THolder next({runtime_, fallback_, "Zentarok"});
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
    THolder holder({runtime, fallback_, "Zentarok"});
    EXPECT_EQ(holder.Line(), "held " + fallback_ + "/Zentarok.lock") << runtime;
    for (const fs::path& made : {fs::path(fallback_), root_ / "home/state", root_ / "home"}) {
      struct stat st {};
      ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
      EXPECT_EQ(st.st_uid, ::geteuid()) << made;
    }
  }
}

TEST_F(InstanceLockTest, LockFileThatIsASymlinkIsNotFollowed) {
  const fs::path victim = root_ / "victim";
  fs::create_symlink(victim, runtime_ + "/Zentarok.lock");
  THolder holder({runtime_, fallback_, "Zentarok"});
  EXPECT_EQ(holder.Line(), "held " + fallback_ + "/Zentarok.lock");
  EXPECT_FALSE(fs::exists(victim));
}

// Places that another user could have prepared give no lock (the program then runs without
// one) and are left as they were.
TEST_F(InstanceLockTest, FallbackFolderNotOursGivesNoLock) {
  fs::create_directories(root_ / "home/state");
  fs::create_directory_symlink(root_ / "run", fallback_);  // planted by someone else
  THolder viaSymlink({"", fallback_, "Zentarok"});
  EXPECT_EQ(viaSymlink.Line(), "unavailable ");
  EXPECT_FALSE(fs::exists(root_ / "run/Zentarok.lock"));
  fs::remove(fallback_);

  fs::create_directory(fallback_);
  fs::permissions(fallback_, fs::perms::owner_all | fs::perms::others_write);
  THolder othersMayWrite({"", fallback_, "Zentarok"});
  EXPECT_EQ(othersMayWrite.Line(), "unavailable ");
  fs::remove(fallback_);

  { std::ofstream file(fallback_); }  // a file where the folder should be
  THolder fileInTheWay({"", fallback_, "Zentarok"});
  EXPECT_EQ(fileInTheWay.Line(), "unavailable ");
  EXPECT_TRUE(fs::is_regular_file(fallback_));
  fs::remove(fallback_);

  THolder noPlaceAtAll({"", "", "Zentarok"});
  EXPECT_EQ(noPlaceAtAll.Line(), "unavailable ");

  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder owned by another user";
  fs::create_directory(fallback_);
  fs::permissions(fallback_, fs::perms::owner_all);
  ASSERT_EQ(::chown(fallback_.c_str(), 65534, 65534), 0);
  THolder foreign({"", fallback_, "Zentarok"});
  EXPECT_EQ(foreign.Line(), "unavailable ");
  fs::remove(fallback_);

  // A missing folder is made only inside one of ours: not in another user's state folder.
  ASSERT_EQ(::chown((root_ / "home/state").c_str(), 65534, 65534), 0);
  THolder foreignParent({"", fallback_, "Zentarok"});
  EXPECT_EQ(foreignParent.Line(), "unavailable ");
  EXPECT_FALSE(fs::exists(fallback_));
}

// Where the lock goes when the session says nothing else: the XDG state folder, or its default
// under HOME; relative values are invalid and ignored.
TEST(InstanceLockPlaces, FallbackIsUnderTheUsersStateFolder) {
  struct Case {
    const char* runtime;
    const char* state;
    const char* home;
    TInstanceLockPlaces expected;
  } const cases[] = {
      {"/run/user/7", "/s", "/h", {"/run/user/7", "/s/quorvex"}},
      {nullptr, nullptr, "/h", {"", "/h/.local/state/quorvex"}},
      {nullptr, "state", "/h", {"", "/h/.local/state/quorvex"}},
      {nullptr, "", "/h", {"", "/h/.local/state/quorvex"}},
      {nullptr, nullptr, "home", {"", ""}},
      {nullptr, nullptr, nullptr, {"", ""}},
  };
  const auto set = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  const char* saved[3] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("XDG_STATE_HOME"),
                          std::getenv("HOME")};
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                               saved[2] ? saved[2] : ""};
  for (const Case& c : cases) {
    set("XDG_RUNTIME_DIR", c.runtime);
    set("XDG_STATE_HOME", c.state);
    set("HOME", c.home);
    const TInstanceLockPlaces places = DefaultInstanceLockPlaces();
    EXPECT_EQ(places.RuntimeDir, c.expected.RuntimeDir);
    EXPECT_EQ(places.FallbackDir, c.expected.FallbackDir)
        << (c.state ? c.state : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  set("XDG_RUNTIME_DIR", saved[0] ? keep[0].c_str() : nullptr);
  set("XDG_STATE_HOME", saved[1] ? keep[1].c_str() : nullptr);
  set("HOME", saved[2] ? keep[2].c_str() : nullptr);
}

}  // namespace
}  // namespace quorvex::platform
