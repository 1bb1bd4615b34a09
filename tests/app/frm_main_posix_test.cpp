// TFrmMain with what only a POSIX system gives these tests: a database file that cannot be read,
// and real child processes for the end-process command to end. The rest of the window's logic is
// tested on every system in frm_main_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/frm_main.h"
#include "tests/app/frm_main_fixture.h"
#include "tests/support/posix/child_process.h"

namespace quorvex::app {
namespace {

using testing::FakeTcpTable;
using testing::MakeTcpRow;

namespace fs = std::filesystem;

TEST_F(FrmMainTest, DatabaseThatCannotBeOpenedShowsTheErrorAndTheWindowGoesOn) {
  // A regular file that exists but cannot be read: mode 000 stops a normal user; root passes
  // mode bits but not the sysctl's own write-only permission.
  if (::geteuid() == 0) {
    databasePath_ = "/proc/sys/vm/drop_caches";
  } else {
    testing::WriteExampleDatabase(databasePath_);
    fs::permissions(databasePath_, fs::perms::none);
  }
  const int probe = ::open(databasePath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    GTEST_SKIP() << "no unreadable regular file available here";
  }
  form_.Perform(&TFrmMain::FormCreate);
  ASSERT_EQ(view_.Errors.size(), 1u);
  EXPECT_NE(view_.Errors[0].find(databasePath_), std::string::npos) << view_.Errors[0];
  EXPECT_FALSE(database_.QQWryLoaded());
  EXPECT_TRUE(view_.StatusPanels.empty());
  form_.Perform(&TFrmMain::FormShow);
  EXPECT_EQ(view_.Redraws, 1);
}

// A copy of sleep under a name no other process bears, for the end-process command to end.
class TSleeper {
 public:
  explicit TSleeper(const fs::path& folder)
      : name_("qvxend" + std::to_string(::getpid() % 100000)),
        process_({Copy(folder, name_), "60"}) {}
  pid_t Pid() const { return process_.Pid(); }
  const std::string& Name() const { return name_; }
  // The end status, waiting at most `seconds` for it; nothing while the process runs.
  std::optional<int> Wait(int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (const std::optional<int> status = process_.Poll()) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return process_.Poll();
  }

 private:
  static std::string Copy(const fs::path& folder, const std::string& name) {
    quorvex::testing::CopyProgram("/bin/sleep", folder / name);
    return (folder / name).string();
  }
  std::string name_;
  quorvex::testing::ChildProcess process_;
};

TEST_F(FrmMainTest, EndProcessEndsEveryProcessOfTheNameAndRebuilds) {
  TSleeper child(folder_.Path());
  ASSERT_GT(child.Pid(), 0);
  Create();
  FakeTcpTable().Rows = {
      MakeTcpRow(static_cast<std::uint32_t>(child.Pid()), "10.0.0.5", 1000, "9.9.9.9", 443)};
  form_.Perform(&TFrmMain::FormShow);
  ASSERT_EQ(view_.Rows.size(), 1u);
  ASSERT_EQ(view_.Rows[0].SubItems[0], child.Name());

  view_.Selected = {0};
  view_.Answer = true;
  form_.Perform(&TFrmMain::N1Click);
  ASSERT_EQ(view_.Questions.size(), 1u);
  const std::optional<int> status = child.Wait(5);
  ASSERT_TRUE(status.has_value()) << "the process was not ended";
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(view_.Updates, 2);  // rebuilt once
  EXPECT_TRUE(view_.Selected.empty());
  EXPECT_TRUE(view_.Errors.empty());
}

TEST_F(FrmMainTest, EndProcessSwallowsAFailureOfItsRebuild) {
  TSleeper child(folder_.Path());
  Create();
  view_.Rows = {RowWith(child.Name(), "")};
  view_.Selected = {0};
  view_.Answer = true;
  view_.OnProcessMessages = [] { throw std::runtime_error("refresh failed"); };
  form_.Perform(&TFrmMain::N1Click);
  EXPECT_TRUE(child.Wait(5).has_value());
  EXPECT_TRUE(view_.Errors.empty());
  EXPECT_EQ(view_.Depth, 0);
}

}  // namespace
}  // namespace quorvex::app
