// The snapshot of a refresh and the two lookups, on the machine's real processes.
#include "process/process_snapshot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "helper_program.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

namespace quorvex::process {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

class ProcessSnapshotTest : public ::testing::Test {
 protected:
  fs::path Program(const std::string& name) {
    const fs::path path = folder_.Path() / name;
    test::CopyHelperTo(path);
    return path;
  }
  testing::TempFolder folder_;
};

TEST_F(ProcessSnapshotTest, NamesAProcessByItsExecutableEvenAfterItEnded) {
  const std::string name = test::UniqueImageName("qvx-snapshot-name-longer-than-comm");
  const fs::path program = Program(name);
  ChildProcess child({program.string(), "sleep"});
  const TProcessSnapshot snapshot = CreateToolhelp32Snapshot();
  ASSERT_TRUE(snapshot.Valid());

  EXPECT_EQ(GetProcessNameFromSnapshot(snapshot, child.Pid()), name);
  EXPECT_EQ(GetProcessImagePath(child.Pid()), program.string());

  ::kill(child.Pid(), SIGKILL);
  child.Wait();
  // The snapshot holds what it needs: a process that ended since is still named.
  EXPECT_EQ(GetProcessNameFromSnapshot(snapshot, child.Pid()), name);
  EXPECT_EQ(GetProcessImagePath(child.Pid()), "");
}

TEST_F(ProcessSnapshotTest, AProcessStartedAfterTheSnapshotHasAnEmptyName) {
  const TProcessSnapshot snapshot = CreateToolhelp32Snapshot();
  ChildProcess child({Program(test::UniqueImageName("qvx-late")).string(), "sleep"});
  ASSERT_TRUE(snapshot.Valid());
  EXPECT_EQ(GetProcessNameFromSnapshot(snapshot, static_cast<std::uint32_t>(::getpid())),
            fs::read_symlink("/proc/self/exe").filename().string());
  EXPECT_EQ(GetProcessNameFromSnapshot(snapshot, child.Pid()), "");
  EXPECT_EQ(GetProcessNameFromSnapshot(snapshot, 0), "");
}

// The path does not use the snapshot: it comes even where the snapshot could not be walked.
TEST(ProcessSnapshot, ThePathIsReadWithoutTheSnapshot) {
  EXPECT_EQ(GetProcessImagePath(static_cast<std::uint32_t>(::getpid())),
            fs::read_symlink("/proc/self/exe").string());
}

TEST_F(ProcessSnapshotTest, AnUnlinkedExecutableKeepsItsNameAndShowsThePathTheKernelGives) {
  const std::string name = test::UniqueImageName("qvx-unlinked");
  const fs::path program = Program(name);
  ChildProcess child({program.string(), "sleep"});
  fs::remove(program);

  const TProcessSnapshot snapshot = CreateToolhelp32Snapshot();
  EXPECT_EQ(GetProcessNameFromSnapshot(snapshot, child.Pid()), name);
  EXPECT_EQ(GetProcessImagePath(child.Pid()), program.string() + " (deleted)");
}

TEST_F(ProcessSnapshotTest, APathLongerThan1024CharactersComesWhole) {
  fs::path deep = folder_.Path();
  while (deep.string().size() < 1500) deep /= std::string(200, 'p');
  fs::create_directories(deep);
  const fs::path program = deep / test::UniqueImageName("qvx-deep");
  test::CopyHelperTo(program);
  ChildProcess child({program.string(), "sleep"});

  EXPECT_EQ(GetProcessImagePath(child.Pid()), program.string());
}

TEST_F(ProcessSnapshotTest, AnotherUsersProcessIsNamedByTheKernelAndHasNoPath) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to look as another user";
  // The kernel keeps 15 bytes of the name; the exe link is closed to another, unprivileged user.
  const std::string name = test::UniqueImageName("qvx-other-user-process");
  ChildProcess owner({Program(name).string(), "sleep"});
  // The folder is root's alone: the looker runs from a copy in one that others may pass through.
  const testing::TempFolder reachable;
  fs::permissions(reachable.Path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path looker = reachable.Path() / test::UniqueImageName("qvx-looker");
  test::CopyHelperTo(looker);
  fs::permissions(looker, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  ChildProcess child(
      {looker.string(), "look-as-nobody", std::to_string(owner.Pid()), name.substr(0, 15)});
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another name, 2: a path, 3: cannot become nobody";
}

}  // namespace
}  // namespace quorvex::process
