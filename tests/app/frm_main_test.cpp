// TFrmMain through a recording view: creation steps, the refresh over a fake table, requests
// during a refresh, and the commands. Portable: built and run on Linux and on Windows; the tests
// that need POSIX child processes are in frm_main_posix_test.cpp.
#include "app/frm_main.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "net/net_helper_funcs.h"
#include "platform/current_process.h"
#include "tests/app/fake_processes.h"
#include "tests/app/frm_main_fixture.h"

namespace quorvex::app {
namespace {

using testing::FakeTcpTable;
using testing::MakeTcpRow;
using testing::TRecordingView;
using TServices = TFrmMain::TServices;

namespace fs = std::filesystem;

std::vector<std::string> Captions(const std::vector<connections::TConnectionRow>& rows) {
  std::vector<std::string> captions;
  for (const auto& row : rows) captions.push_back(row.Caption + ":" + row.SubItems[6]);
  return captions;
}

TEST_F(FrmMainTest, CreationStepsRunInOrderAndWriteTitleAndSummary) {
  testing::WriteExampleDatabase(databasePath_);
  Create();
  EXPECT_EQ(steps_, (std::vector<std::string>{"local addresses", "computer name", "table binding",
                                              "database"}));
  EXPECT_EQ(view_.Caption, "Zentarok1.0.20180126");
  EXPECT_EQ(SoftwareId, "Quorvex");
  EXPECT_EQ(SoftwareTitle, "Zentarok");
  EXPECT_EQ(form_.FLocalIpAddresses, std::vector<std::string>{"192.168.7.9"});
  EXPECT_EQ(form_.FLocalComputerName, "qvxhost");
  EXPECT_NE(connections::GetExtendedTcpTable, nullptr);
  EXPECT_TRUE(database_.QQWryLoaded());
  EXPECT_EQ(view_.StatusPanels,
            (std::map<int, std::string>{{1, "数据库大小:46字节 数据共:2条  数据库版本:"}}));
}

TEST_F(FrmMainTest, WithoutDatabaseNoSummaryAndNoMessage) {
  fs::create_directory(databasePath_);  // a folder of that name is no database
  Create();
  EXPECT_FALSE(database_.QQWryLoaded());
  EXPECT_TRUE(view_.StatusPanels.empty());
  EXPECT_EQ(form_.GetIPtoAdder("9.9.9.9"), "缺少数据库QQWry.dat");
}

// A database that opens but whose last record lies past the end of the file: the summary fails
// and is shown in the error box, the panel stays empty, and the reader stays open for lookups.
TEST_F(FrmMainTest, DamagedDatabaseShowsTheSummaryFailureAndLookupsGoOn) {
  testing::WriteExampleDatabase(databasePath_);
  {
    std::fstream file(databasePath_, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(0x27 + 4);  // index 2: its record offset
    file.write("\xFF\xFF\x00", 3);
    ASSERT_TRUE(file.good());
  }
  form_.Perform(&TFrmMain::FormCreate);
  ASSERT_EQ(view_.Errors.size(), 1u);
  EXPECT_NE(view_.Errors[0].find("damaged"), std::string::npos) << view_.Errors[0];
  EXPECT_TRUE(view_.StatusPanels.empty());
  EXPECT_TRUE(database_.QQWryLoaded());
  EXPECT_EQ(form_.GetIPtoAdder("0.1.2.3"), "AB");
  EXPECT_EQ(form_.GetIPtoAdder("9.9.9.9"), "IP地址格式不对!");
}

// An exception in a creation step ends the handler there: the error box shows its message and
// the later steps do not run; the show step still runs.
class FrmMainCreationFailureTest : public FrmMainTest,
                                   public ::testing::WithParamInterface<const char*> {};

// Each creation service replaced by one that fails, keyed by the step's name.
using TFailingStep = std::function<void(TServices&, const std::function<std::string()>&)>;
const std::map<std::string, TFailingStep>& FailingSteps() {
  static const std::map<std::string, TFailingStep> steps = {
      {"local addresses",
       [](TServices& s, const std::function<std::string()>& fail) {
         s.AddLocalIpAddresses = [fail](std::vector<std::string>&) { fail(); };
       }},
      {"computer name",
       [](TServices& s, const std::function<std::string()>& fail) {
         s.GetLocalComputerName = fail;
       }},
      {"table binding",
       [](TServices& s, const std::function<std::string()>& fail) {
         s.BindGetExtendedTcpTable = [fail] { fail(); };
       }},
      {"database",
       [](TServices& s, const std::function<std::string()>& fail) { s.DatabasePath = fail; }},
  };
  return steps;
}

TEST_P(FrmMainCreationFailureTest, LaterStepsAreSkipped) {
  const std::string failing = GetParam();
  TFrmMain::TServices services = Services();
  const std::function<std::string()> fail = [this, failing]() -> std::string {
    steps_.push_back(failing);
    throw std::runtime_error(failing + " failed");
  };
  FailingSteps().at(failing)(services, fail);
  testing::WriteExampleDatabase(databasePath_);
  TFrmMain form(view_, database_, services);
  view_.Form = &form;
  form.Perform(&TFrmMain::FormCreate);

  EXPECT_EQ(view_.Errors, std::vector<std::string>{failing + " failed"});
  EXPECT_EQ(steps_.back(), failing);
  EXPECT_EQ(view_.Caption, "Zentarok1.0.20180126");  // the caption is set first
  EXPECT_FALSE(database_.QQWryLoaded());
  EXPECT_TRUE(view_.StatusPanels.empty());
  form.Perform(&TFrmMain::FormShow);
  EXPECT_EQ(view_.Redraws, 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, FrmMainCreationFailureTest,
                         ::testing::Values("local addresses", "computer name", "table binding",
                                           "database"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

class FrmMainRefreshTest : public FrmMainTest {
 protected:
  void SetUp() override {
    FrmMainTest::SetUp();
    testing::WriteExampleDatabase(databasePath_);
    Create();
    const std::uint32_t own = platform::GetCurrentProcessId();
    FakeTcpTable().Rows = {
        MakeTcpRow(0, "10.0.0.5", 1000, "8.8.8.8", 53),               // no owner
        MakeTcpRow(own, "10.0.0.5", 1001, "8.8.8.8", 80),             // ourselves
        MakeTcpRow(OtherPid(), "0.0.0.0", 22, "0.0.0.0", 0, 2),       // listening
        MakeTcpRow(OtherPid(), "127.0.0.1", 1002, "127.0.0.1", 81),   // loopback
        MakeTcpRow(OtherPid(), "10.0.0.5", 1003, "192.168.7.9", 82),  // own address
        MakeTcpRow(OtherPid(), "127.0.0.1", 1004, "127.3.4.5", 83),   // other loopback
        MakeTcpRow(OtherPid(), "10.0.0.5", 1006, "8.8.4.4", 85),
        MakeTcpRow(OtherPid(), "10.0.0.5", 50000, "9.9.9.9", 443, 3),
        MakeTcpRow(OtherPid(), "10.0.0.5", 1005, "0.1.2.3", 84),
    };
  }
  std::string Pid() const { return std::to_string(OtherPid()); }
};

// The window is shown once, after the first refresh has put its rows in place; a window closed
// during start-up is never shown.
TEST_F(FrmMainTest, CreateAndShowShowsTheWindowWithItsRowsInPlace) {
  testing::WriteExampleDatabase(databasePath_);
  TServices services = Services();
  services.BindGetExtendedTcpTable = [] {
    testing::InstallFakeTcpTable();
    FakeTcpTable().Rows = {MakeTcpRow(OtherPid(), "10.0.0.5", 1000, "9.9.9.9", 443)};
  };
  TRecordingView view;
  TFrmMain form(view, database_, services);
  view.Form = &form;
  EXPECT_TRUE(form.CreateAndShow());
  EXPECT_TRUE(database_.QQWryLoaded());
  EXPECT_EQ(view.Shows, 1);
  EXPECT_EQ(view.RowsWhenShown, 1u);

  TRecordingView closing;
  TFrmMain closed(closing, database_, Services());
  closing.Form = &closed;
  closing.OnProcessMessages = [&closed] { closed.Perform(&TFrmMain::Button1Click); };
  EXPECT_FALSE(closed.CreateAndShow());
  EXPECT_EQ(closing.Closes, 1);
  EXPECT_EQ(closing.Shows, 0);
}

TEST_F(FrmMainRefreshTest, RemoteOnlyFilterKeepsTableOrder) {
  const std::string pid = Pid();
  form_.Perform(&TFrmMain::FormShow);
  EXPECT_EQ(Captions(view_.Rows),
            (std::vector<std::string>{pid + ":8.8.4.4", pid + ":9.9.9.9", pid + ":0.1.2.3"}));
  view_.Remote = false;
  form_.Perform(&TFrmMain::ButtonReloadClick);
  EXPECT_EQ(Captions(view_.Rows),
            (std::vector<std::string>{pid + ":127.0.0.1", pid + ":192.168.7.9", pid + ":127.3.4.5",
                                      pid + ":8.8.4.4", pid + ":9.9.9.9", pid + ":0.1.2.3"}));
  EXPECT_TRUE(view_.Errors.empty());
}

TEST_F(FrmMainRefreshTest, EmptyListSaysWhatIsHiddenAndHowToShowIt) {
  FakeTcpTable().Rows = {MakeTcpRow(OtherPid(), "127.0.0.1", 1002, "127.0.0.1", 81),
                         MakeTcpRow(OtherPid(), "10.0.0.5", 1003, "192.168.7.9", 82),
                         MakeTcpRow(OtherPid(), "127.0.0.1", 1004, "127.10.20.30", 83)};
  form_.Perform(&TFrmMain::FormShow);
  EXPECT_TRUE(view_.Rows.empty());
  EXPECT_NE(view_.EmptyHint.find("3 个连接到本机的连接已隐藏"), std::string::npos);
  EXPECT_NE(view_.EmptyHint.find("取消勾选“只显示远程连接”"), std::string::npos);
  EXPECT_NE(view_.StatusPanels[0].find("显示 0 个连接，共 3 个"), std::string::npos)
      << view_.StatusPanels[0];
  view_.Remote = false;
  form_.Perform(&TFrmMain::ButtonReloadClick);
  EXPECT_EQ(view_.Rows.size(), 3u);
  EXPECT_EQ(view_.EmptyHint, "");
  EXPECT_NE(view_.StatusPanels[0].find("显示 3 个连接，共 3 个"), std::string::npos);
}

TEST_F(FrmMainRefreshTest, RowHoldsEveryColumnAndTheRunIsOneBatch) {
  view_.Selected = {0};
  form_.Perform(&TFrmMain::FormShow);
  ASSERT_EQ(view_.Rows.size(), 3u);
  const connections::TConnectionRow& row = view_.Rows[1];
  EXPECT_EQ(row.Caption, Pid());
  EXPECT_EQ(row.SubItems[1], "TCP");
  EXPECT_EQ(row.SubItems[2], "qvxhost");
  EXPECT_EQ(row.SubItems[3], "10.0.0.5");
  EXPECT_EQ(row.SubItems[4], "50000");
  EXPECT_EQ(row.SubItems[5], "");
  EXPECT_EQ(row.SubItems[6], "9.9.9.9");
  EXPECT_EQ(row.SubItems[7], "443");
  EXPECT_EQ(row.SubItems[8], "SYN-SENT ");
  EXPECT_EQ(row.SubItems[9], "A未知地区");
  EXPECT_EQ(view_.Rows[2].SubItems[9], "AB");
  EXPECT_EQ(view_.Updates, 1);
  EXPECT_EQ(view_.Redraws, 1);
  // Once before the run and once per table row, skipped rows included.
  EXPECT_EQ(view_.MessagePasses, 1 + 9);
  EXPECT_TRUE(view_.Selected.empty());
}

// Either table call failing leaves the list empty, the previous rows gone, with no message.
class FrmMainTableFailureTest : public FrmMainRefreshTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(FrmMainTableFailureTest, ListIsEmptied) {
  form_.Perform(&TFrmMain::FormShow);
  ASSERT_FALSE(view_.Rows.empty());
  if (GetParam()) {
    FakeTcpTable().SizeAnswer = connections::kErrorInvalidParameter;
  } else {
    FakeTcpTable().FillAnswer = connections::kErrorInvalidParameter;
  }
  form_.Perform(&TFrmMain::ButtonReloadClick);
  EXPECT_TRUE(view_.Rows.empty());
  EXPECT_TRUE(view_.Errors.empty());
  EXPECT_EQ(view_.Redraws, 2);
}

INSTANTIATE_TEST_SUITE_P(SizeQueryOrFill, FrmMainTableFailureTest, ::testing::Bool());

TEST_F(FrmMainRefreshTest, RequestsDuringARefreshRunOnceAfterIt) {
  int passes = 0;
  view_.OnProcessMessages = [&] {
    // Every path to a refresh, arriving while the first one handles its events.
    if (++passes == 2) form_.Perform(&TFrmMain::Timer1Timer);
    if (passes == 3) form_.Perform(&TFrmMain::ButtonReloadClick);
    if (passes == 4) form_.Perform(&TFrmMain::N2Click);
  };
  form_.Perform(&TFrmMain::FormShow);
  EXPECT_EQ(view_.NestedUpdates, 0);
  EXPECT_EQ(view_.Updates, 2);  // the first run and one run for all three requests
  EXPECT_EQ(FakeTcpTable().SizeQueries, 2);
  EXPECT_EQ(view_.Rows.size(), 3u);
  EXPECT_FALSE(form_.Refreshing());
}

TEST_F(FrmMainRefreshTest, ClosingDuringARefreshEndsItAndNoneFollows) {
  int passes = 0;
  view_.OnProcessMessages = [&] {
    if (++passes == 2) form_.Perform(&TFrmMain::ButtonReloadClick);  // pending, then dropped
    if (passes == 3) form_.Perform(&TFrmMain::Button1Click);
  };
  form_.Perform(&TFrmMain::FormShow);
  EXPECT_EQ(view_.Closes, 1);
  EXPECT_EQ(passes, 3);  // the run stopped at the pass that closed the window
  EXPECT_EQ(view_.Updates, 1);
  EXPECT_EQ(view_.Depth, 0);
  EXPECT_TRUE(view_.Errors.empty());
  form_.Perform(&TFrmMain::Timer1Timer);
  EXPECT_EQ(view_.Updates, 1);
}

TEST_F(FrmMainRefreshTest, FailureInsideARefreshIsShownAndTheBatchEnds) {
  int passes = 0;
  view_.OnProcessMessages = [&] {
    if (++passes == 2) form_.Perform(&TFrmMain::ButtonReloadClick);
    if (passes == 4) throw std::runtime_error("out of memory");
  };
  form_.Perform(&TFrmMain::ButtonReloadClick);
  EXPECT_EQ(view_.Errors, std::vector<std::string>{"out of memory"});
  EXPECT_EQ(view_.Depth, 0);
  EXPECT_EQ(view_.Updates, 1);  // the request made during the failed run went with it
  EXPECT_FALSE(form_.Refreshing());
  view_.OnProcessMessages = nullptr;
  form_.Perform(&TFrmMain::ButtonReloadClick);
  EXPECT_EQ(view_.Rows.size(), 3u);
}

// A public-address request that blocks until the test releases it, and notes where it ran.
class FrmMainEchoTest : public FrmMainTest {
 protected:
  FrmMainEchoTest() {
    TServices services = Services();
    services.GetExternalIpAddress = [this] {
      std::unique_lock lock(mutex);
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      released = false;
      return std::string("203.0.113.9\n");
    };
    form = std::make_unique<TFrmMain>(view, database_, services);
    view.Form = form.get();
  }
  ~FrmMainEchoTest() override { Release(); }  // the form waits for its request when it goes

  std::size_t Requests() {
    std::lock_guard lock(mutex);
    return threads.size();
  }
  void WaitForRequests(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return threads.size() >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::thread::id> threads;
  TRecordingView view;
  std::unique_ptr<TFrmMain> form;
};

TEST_F(FrmMainEchoTest, TheRequestRunsOffTheWindowsThreadOneAtATime) {
  form->Perform(&TFrmMain::FormCreate);
  FakeTcpTable().Rows = {MakeTcpRow(OtherPid(), "10.0.0.5", 1000, "9.9.9.9", 443)};
  form->Perform(&TFrmMain::FormShow);
  // The refresh has listed its rows while the request still waits for its answer.
  EXPECT_EQ(view.Rows.size(), 1u);
  EXPECT_EQ(view.Redraws, 1);
  WaitForRequests(1);
  ASSERT_EQ(Requests(), 1u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_TRUE(form->ExternalIpRequestRunning());

  form->Perform(&TFrmMain::ButtonReloadClick);  // a refresh while the request is under way
  EXPECT_EQ(view.Redraws, 2);
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(form->FExternalIpAddress, "");

  Release();
  while (view.PendingPosts() == 0) std::this_thread::yield();
  EXPECT_EQ(form->FExternalIpAddress, "");  // lands only through the window's event loop
  EXPECT_EQ(view.RunPosted(), 1u);
  EXPECT_EQ(form->FExternalIpAddress, "203.0.113.9\n");
  EXPECT_NE(view.StatusPanels[0].find("公网IP: 203.0.113.9"), std::string::npos)
      << view.StatusPanels[0];

  form->Perform(&TFrmMain::ButtonReloadClick);  // the next refresh asks again
  WaitForRequests(2);
  EXPECT_EQ(Requests(), 2u);
}

// The build's own request: without a configured host there is none, so a refresh posts nothing.
TEST_F(FrmMainTest, WithoutAnEchoHostNoRequestIsMade) {
  if (!std::string(net::AddressEchoHost).empty()) GTEST_SKIP() << "this build has an echo host";
  Create();
  form_.Perform(&TFrmMain::FormShow);
  form_.Perform(&TFrmMain::ButtonReloadClick);
  EXPECT_FALSE(form_.ExternalIpRequestRunning());
  EXPECT_EQ(view_.RunPosted(), 0u);
  EXPECT_EQ(form_.FExternalIpAddress, "");
}

TEST_F(FrmMainTest, CheckBox1SwitchesTheTimer) {
  for (const bool checked : {true, false, true}) {
    view_.AutoRefresh = checked;
    form_.Perform(&TFrmMain::CheckBox1Click);
    EXPECT_EQ(view_.TimerEnabled, checked);
  }
}

TEST_F(FrmMainTest, UpdatePageAddressIsPrefixIdAndVersion) {
  Create();
  form_.Perform(&TFrmMain::Button2Click);
  EXPECT_EQ(view_.Urls,
            std::vector<std::string>{std::string(UpdateUrlPrefix) + "Quorvex1.0.20180126"});
  const std::string prefix = UpdateUrlPrefix;
  EXPECT_EQ(prefix.rfind("http://", 0), 0u);
  EXPECT_EQ(prefix.substr(prefix.size() - 4), "/?v=");
}

// Under the Windows rules the path is trimmed; where a blank may end a file name it is taken
// whole. A row without a path reveals nothing.
TEST_F(FrmMainTest, LocateRevealsSelectedRowsLastToFirst) {
  using platform::ImageNameRules;
  const std::pair<ImageNameRules, std::vector<std::string>> cases[] = {
      {ImageNameRules::Windows, {"/opt/d d/e", "/usr/bin/a"}},
      {ImageNameRules::Exact, {"/opt/d d/e", " /usr/bin/a\t"}},
  };
  for (const auto& [rules, reveals] : cases) {
    TRecordingView view;
    TServices services = Services();
    services.NameRules = rules;
    TFrmMain form(view, database_, services);
    view.Rows = {RowWith("a", " /usr/bin/a\t"), RowWith("b", "/usr/bin/b"), RowWith("c", ""),
                 RowWith("d", "/opt/d d/e")};
    form.Perform(&TFrmMain::N3Click);
    EXPECT_TRUE(view.Reveals.empty());
    view.Selected = {0, 2, 3};
    form.Perform(&TFrmMain::N3Click);
    EXPECT_EQ(view.Reveals, reveals);
  }
}

TEST(TrimControlsTest, RemovesCodeUnitsUpToSpaceAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\x01name\x1f", "name"},
      {"a b", "a b"},
      {"  程序.exe ", "程序.exe"},
      {"\x7f", "\x7f"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(TrimControls(text), trimmed) << text;
}

// Over the system's real process list. The name looked for is the cell's, trimmed under the
// Windows rules and whole where a blank may end a file name, and the status bar says which.
TEST_F(FrmMainTest, EndProcessWithoutSuchProcessNeitherAsksNorRebuilds) {
  using platform::ImageNameRules;
  const std::pair<ImageNameRules, std::string> cases[] = {
      {ImageNameRules::Windows, "没有名为“qvxnosuchprocess”的进程"},
      {ImageNameRules::Exact, "没有名为“ qvxnosuchprocess ”的进程"},
  };
  for (const auto& [rules, note] : cases) {
    TRecordingView view;
    TServices services = Services();
    services.NameRules = rules;
    TFrmMain form(view, database_, services);
    view.Form = &form;
    form.Perform(&TFrmMain::FormCreate);
    ASSERT_TRUE(view.Errors.empty()) << view.Errors.front();
    view.Rows = {RowWith(" qvxnosuchprocess ", "/x")};
    form.Perform(&TFrmMain::N1Click);  // nothing selected
    EXPECT_EQ(view.StatusPanels.count(0), 0u);
    view.Selected = {0};
    view.Answer = true;
    form.Perform(&TFrmMain::N1Click);
    EXPECT_TRUE(view.Questions.empty());
    EXPECT_EQ(view.Updates, 0);
    EXPECT_EQ(view.Rows.size(), 1u);
    EXPECT_NE(view.StatusPanels[0].find(note), std::string::npos) << view.StatusPanels[0];
  }
}

// The end-process command over fake process services: what is asked, what is ended, what the
// status bar says afterwards.
class FrmMainEndProcessTest : public FrmMainTest {
 protected:
  FrmMainEndProcessTest() {
    TServices services = Services();
    processes.Install(services);
    services.ClockText = [] { return std::string("12:34:56"); };
    form = std::make_unique<TFrmMain>(view, database_, services);
    view.Form = form.get();
    form->Perform(&TFrmMain::FormCreate);
    view.Rows = {RowWith("sleep ", "/tmp/sleep "), RowWith("other", "/bin/other")};
  }

  testing::TFakeProcesses processes;
  std::vector<platform::ProcessRecord>& running = processes.Running;
  std::map<std::uint32_t, platform::EndResult>& outcomes = processes.Outcomes;
  std::vector<std::string>& searched = processes.Searched;
  std::vector<std::uint32_t>& ended = processes.Ended;
  TRecordingView view;
  std::unique_ptr<TFrmMain> form;
};

TEST_F(FrmMainEndProcessTest, CancelEndsNothingAndKeepsTheList) {
  running = {{41, "sleep ", 1}, {42, "sleep ", 1}, {43, "sleep", 1}};
  view.Selected = {0};
  view.Answer = false;
  form->Perform(&TFrmMain::N1Click);
  EXPECT_EQ(searched, std::vector<std::string>{"sleep "});  // the exact name, not trimmed
  ASSERT_EQ(view.Questions.size(), 1u);
  EXPECT_NE(view.Questions[0].find("“sleep ”"), std::string::npos) << view.Questions[0];
  EXPECT_NE(view.Questions[0].find("2 个进程（PID: 41, 42）"), std::string::npos)
      << view.Questions[0];
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(view.Updates, 0);
}

TEST_F(FrmMainEndProcessTest, YesEndsTheProcessesAskedAboutAndReportsEachOutcome) {
  running = {{41, "sleep ", 1}, {42, "sleep ", 1}, {43, "sleep ", 1}, {44, "sleep ", 1}};
  outcomes = {{42, platform::EndResult::NoPermission},
              {43, platform::EndResult::NoPermission},
              {44, platform::EndResult::Gone}};
  view.Selected = {0};
  view.Answer = true;
  form->Perform(&TFrmMain::N1Click);
  EXPECT_EQ(ended, (std::vector<std::uint32_t>{41, 42, 43, 44}));
  EXPECT_EQ(view.Updates, 1);  // rebuilt once
  const std::string status = view.StatusPanels[0];
  EXPECT_NE(
      status.find("已结束 1 个“sleep ”进程，2 个无法结束（权限不足），1 个无法结束（已退出）"),
      std::string::npos)
      << status;
  EXPECT_NE(status.find("刷新于 12:34:56"), std::string::npos) << status;
}

TEST_F(FrmMainEndProcessTest, TheQuestionNamesAFewPidsAndTheCount) {
  for (std::uint32_t pid = 100; pid < 100 + kPidsNamedInQuestion + 3; ++pid) {
    running.push_back({pid, "other", 1});
  }
  view.Selected = {1};
  form->Perform(&TFrmMain::N1Click);
  ASSERT_EQ(view.Questions.size(), 1u);
  const std::string& question = view.Questions[0];
  EXPECT_NE(question.find(std::to_string(kPidsNamedInQuestion + 3) + " 个进程"), std::string::npos);
  EXPECT_NE(question.find(std::to_string(100 + kPidsNamedInQuestion - 1) + " …"), std::string::npos)
      << question;
  EXPECT_EQ(question.find(std::to_string(100 + kPidsNamedInQuestion) + ","), std::string::npos);
}

}  // namespace
}  // namespace quorvex::app
