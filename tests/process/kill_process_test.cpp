// Ending processes by image name: the matching rules, the outcome of a walk, and real children.
#include "process/kill_process.h"

#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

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

TEST(ImageNameMatches, FollowsTheCaseAndFolderRules) {
  struct Case {
    const char* entry;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"notepad.exe", "notepad.exe", true},
      {"notepad.exe", "NOTEPAD.EXE", true},
      {"NotePad.Exe", "nOTEPAD.eXE", true},
      {"notepad.exe", "notepad", false},
      {"notepad.exe", " notepad.exe", false},  // the name is not trimmed
      {"notepad.exe", "notepad.exe ", false},
      // Only a to z change case: other letters must match exactly.
      {"café", "CAFé", true},
      {"café", "CAFÉ", false},
      {"привет", "ПРИВЕТ", false},
      {"привет", "привет", true},
      {"straße", "STRASSE", false},
      {"dıx", "DIX", false},  // no Turkish dotless i folding: no locale
      // The entry's file-name part follows its last "\" or ":".
      {"C:\\Tools\\Net.exe", "NET.EXE", true},
      {"C:\\Tools\\Net.exe", "c:\\tools\\net.exe", true},  // or the whole entry name
      {"C:\\Tools\\Net.exe", "Tools\\Net.exe", false},
      {"drive:tool", "TOOL", true},
      {"a:b\\c", "c", true},
      {"a\\b:c", "c", true},
      {"/usr/bin/tool", "tool", false},  // "/" is no separator
      // A given name with a folder part is not cut: it matches only a whole entry name.
      {"net.exe", "C:\\Tools\\net.exe", false},
      {"tools\\", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageNameMatches(c.entry, c.name), c.matches)
        << "entry \"" << c.entry << "\", name \"" << c.name << "\"";
  }
}

// Where file names are byte strings, a name matches only itself: none of the names that the
// Windows rules would fold together, split or trim may be hit by ending "sleep".
TEST(ImageNameMatches, ExactRulesMatchOnlyTheSameBytes) {
  struct Case {
    const char* entry;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"sleep", "sleep", true},
      {"SLEEP", "sleep", false},
      {"Sleep", "sleep", false},
      {"victim:sleep", "sleep", false},
      {"a\\sleep", "sleep", false},
      {"sleep (deleted)", "sleep", false},
      {"sleep ", "sleep", false},
      {"sleep", "sleep ", false},
      {"sleep ", "sleep ", true},
      {" sleep", " sleep", true},
      {"victim:sleep", "victim:sleep", true},
      {"a\\sleep", "a\\sleep", true},
      {"名字", "名字", true},
      {"", "", true},
      {"sleep", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImageNameMatches(c.entry, c.name, platform::ImageNameRules::Exact), c.matches)
        << "entry \"" << c.entry << "\", name \"" << c.name << "\"";
  }
}

TEST(NameFromCell, TrimsOnlyUnderTheWindowsRules) {
  using platform::ImageNameRules;
  const std::string cell = "\t sleep \n";
  EXPECT_EQ(NameFromCell(cell, ImageNameRules::Windows), "sleep");
  EXPECT_EQ(NameFromCell(cell, ImageNameRules::Exact), cell);
  EXPECT_EQ(NameFromCell("sleep ", ImageNameRules::Exact), "sleep ");
}

TEST(MatchingProcesses, KeepsEveryMatchInListOrder) {
  using platform::ImageNameRules;
  const std::vector<platform::ProcessRecord> processes = {
      {10, "tool", 1}, {11, "other", 1}, {12, "TOOL", 1}, {13, "x:tool", 1}, {14, "tools", 1}};
  struct Case {
    std::string name;
    ImageNameRules rules;
    std::vector<std::uint32_t> pids;
  };
  const std::vector<Case> cases = {
      {"tool", ImageNameRules::Windows, {10, 12, 13}},
      {"Tool", ImageNameRules::Windows, {10, 12, 13}},
      {"tool", ImageNameRules::Exact, {10}},
      {"x:tool", ImageNameRules::Exact, {13}},
      {"absent", ImageNameRules::Windows, {}},
      {"OTHER", ImageNameRules::Windows, {11}},
      {"OTHER", ImageNameRules::Exact, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> pids;
    for (const auto& process : MatchingProcesses(processes, c.name, c.rules)) {
      pids.push_back(process.pid);
    }
    EXPECT_EQ(pids, c.pids) << c.name;
  }
}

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
