// Ending processes by image name over real children: the outcome of a walk, the guard against a
// reused PID, other users' processes. The matching rules are tested on every system
// (process_portable_test.cpp).
#include "process/kill_process.h"

#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "helper_program.h"
#include "platform/process_control.h"
#include "platform/process_list.h"
#include "process/process_matching.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

namespace quorvex::process {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;

class KillProcessTest : public ::testing::Test {
 protected:
  fs::path Program(const std::string& name) {
    const fs::path path = folder_.Path() / name;
    test::CopyHelperTo(path);
    return path;
  }
  static bool KilledBySigkill(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  testing::TempFolder folder_;
};

TEST_F(KillProcessTest, EndsEveryProcessOfTheName) {
  const std::string name = test::UniqueImageName("qvx-kill");
  const fs::path program = Program(name);
  ChildProcess first({program.string(), "sleep"});
  ChildProcess second({program.string(), "sleep"});
  ChildProcess third({program.string(), "sleep"});
  ChildProcess bystander({Program(name + "x").string(), "sleep"});

  EXPECT_TRUE(ProcessExistsByName(name));
  EXPECT_FALSE(ProcessExistsByName(UpperCaseAscii(name)));  // file names keep their case here
  EXPECT_FALSE(KillProcessByName(UpperCaseAscii(name)));
  EXPECT_FALSE(first.Poll().has_value());
  EXPECT_TRUE(KillProcessByName(name));
  for (ChildProcess* child : {&first, &second, &third}) {
    EXPECT_TRUE(KilledBySigkill(child->Wait())) << "pid " << child->Pid();
  }
  EXPECT_FALSE(bystander.Poll().has_value());
  EXPECT_FALSE(ProcessExistsByName(name));
  EXPECT_FALSE(KillProcessByName(name));  // nothing left to ask
}

TEST_F(KillProcessTest, NoMatchingProcessGivesFalse) {
  const std::string name = test::UniqueImageName("qvx-nobody");
  EXPECT_FALSE(ProcessExistsByName(name));
  EXPECT_FALSE(KillProcessByName(name));
  EXPECT_FALSE(ProcessExistsByName(""));
}

TEST_F(KillProcessTest, TheOwnProcessIsNotSpared) {
  const std::string name = test::UniqueImageName("qvx-self");
  ChildProcess child({Program(name).string(), "kill-self", name});
  const int status = child.Wait();
  EXPECT_TRUE(KilledBySigkill(status)) << "wait status " << status;
}

TEST_F(KillProcessTest, AProcessIsEndedOnlyWhileItIsTheOneListed) {
  const std::string name = test::UniqueImageName("qvx-guard");
  ChildProcess child({Program(name).string(), "sleep"});
  const auto processes = platform::ListProcesses();
  ASSERT_TRUE(processes.has_value());
  const auto listed = std::find_if(processes->begin(), processes->end(), [&](const auto& p) {
    return p.pid == static_cast<std::uint32_t>(child.Pid());
  });
  ASSERT_NE(listed, processes->end());

  // Another start time stands for a process that took the PID over after the list was made.
  using platform::EndResult;
  EXPECT_EQ(platform::EndProcess(listed->pid, listed->start_time + 1), EndResult::Gone);
  EXPECT_FALSE(child.Poll().has_value());
  EXPECT_EQ(platform::EndProcess(listed->pid, listed->start_time), EndResult::Ended);
  EXPECT_TRUE(KilledBySigkill(child.Wait()));
  EXPECT_EQ(platform::EndProcess(listed->pid, listed->start_time), EndResult::Gone);
}

// The report tells each PID's outcome, so the window can say how many ended and why others not.
TEST_F(KillProcessTest, EndProcessesReportsEachOutcomeInOrder) {
  const std::string name = test::UniqueImageName("qvx-report");
  const fs::path program = Program(name);
  ChildProcess first({program.string(), "sleep"});
  ChildProcess second({program.string(), "sleep"});
  auto found = FindProcessesByName(name);
  ASSERT_EQ(found.size(), 2u);
  second.Signal(SIGKILL);  // ended between the question and the answer
  second.Wait();

  const TKillReport report = EndProcesses(found);
  ASSERT_EQ(report.Outcomes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const bool isFirst = found[i].pid == static_cast<std::uint32_t>(first.Pid());
    EXPECT_EQ(report.Outcomes[i].Pid, found[i].pid);
    EXPECT_EQ(report.Outcomes[i].Result,
              isFirst ? platform::EndResult::Ended : platform::EndResult::Gone);
  }
  EXPECT_EQ(report.Count(platform::EndResult::Ended), 1u);
  EXPECT_TRUE(KilledBySigkill(first.Wait()));
}

// A process of another user that this program may not signal is reported as such.
TEST_F(KillProcessTest, AnotherUsersProcessIsRefusedForWantOfPermission) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = test::UniqueImageName("qvx-root-owned");
  ChildProcess owner({Program(name).string(), "sleep"});
  const auto found = FindProcessesByName(name);
  ASSERT_EQ(found.size(), 1u);
  // The folder is root's alone: the ender runs from a copy in one that others may pass through.
  const testing::TempFolder reachable;
  fs::permissions(reachable.Path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path ender = reachable.Path() / test::UniqueImageName("qvx-ender");
  test::CopyHelperTo(ender);
  fs::permissions(ender, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
  ChildProcess child({ender.string(), "end-as-nobody", std::to_string(found[0].pid),
                      std::to_string(found[0].start_time)});
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not reported as refused, 3: cannot become nobody";
  EXPECT_FALSE(owner.Poll().has_value());
}

// In a child, so that dropping the effective set does not touch the test process. A child that
// holds CAP_KILL permitted (root's, in CI) must still have nothing in force after asking for the
// privileges and ending by name: the program reaches other users' processes only through the
// privileged helper, never by raising a capability of its own.
TEST_F(KillProcessTest, EnableDebugPrivilegeNeverRaisesACapability) {
  std::unique_ptr<_cap_struct, int (*)(void*)> caps(cap_get_proc(), &cap_free);
  cap_flag_value_t permitted = CAP_CLEAR;
  ASSERT_TRUE(caps);
  ASSERT_EQ(cap_get_flag(caps.get(), CAP_KILL, CAP_PERMITTED, &permitted), 0);
  if (permitted != CAP_SET) GTEST_SKIP() << "CAP_KILL is not permitted to this test";
  ChildProcess child({Program(test::UniqueImageName("qvx-caps")).string(), "keep-privileges-off",
                      test::UniqueImageName("qvx-nobody")});
  const int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorvex::process
