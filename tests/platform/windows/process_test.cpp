// The process list from the Toolhelp snapshot, executable paths, and ending a listed process only
// while it is still the one with the listed creation time.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/process_control.h"
#include "platform/process_list.h"
#include "platform/windows/wide_text.h"
#include "tests/platform/windows/child_program.h"

namespace quorvex {
namespace {

std::string OwnPath() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return platform::NarrowToUtf8(std::wstring_view(path, length));
}

std::optional<platform::ProcessRecord> Listed(std::uint32_t pid) {
  const auto processes = platform::ListProcesses();
  if (!processes) return std::nullopt;
  const auto found = std::find_if(processes->begin(), processes->end(),
                                  [pid](const platform::ProcessRecord& p) { return p.pid == pid; });
  if (found == processes->end()) return std::nullopt;
  return *found;
}

TEST(WindowsProcesses, SnapshotHoldsThisProcessWithItsNameAndFullPath) {
  const std::uint32_t pid = ::GetCurrentProcessId();
  const std::optional<platform::ProcessRecord> own = Listed(pid);
  ASSERT_TRUE(own.has_value());
  const std::string path = OwnPath();
  EXPECT_EQ(own->image_name, path.substr(path.find_last_of("\\/") + 1));
  EXPECT_NE(own->start_time, 0u);
  EXPECT_EQ(platform::ProcessImagePath(pid), path);
  EXPECT_EQ(platform::SystemImageNameRules(), platform::ImageNameRules::Windows);
}

TEST(WindowsProcesses, AProcessIsEndedOnlyWhileItIsTheOneListed) {
  testing::ChildProgram child({QUORVEX_WINDOWS_TEST_HELPER, "wait"});
  ASSERT_EQ(child.ReadLine(), "ready");
  const std::optional<platform::ProcessRecord> listed = Listed(child.Pid());
  ASSERT_TRUE(listed.has_value());
  ASSERT_NE(listed->start_time, 0u);
  EXPECT_EQ(platform::ProcessImagePath(child.Pid()).ends_with("\\" + listed->image_name), true)
      << platform::ProcessImagePath(child.Pid());

  // Another creation time: a later process that took over the identifier, to be left alone.
  EXPECT_EQ(platform::EndProcess(child.Pid(), listed->start_time + 1), platform::EndResult::Gone);
  EXPECT_FALSE(child.Wait(0).has_value()) << "the process was ended";

  EXPECT_EQ(platform::EndProcess(child.Pid(), listed->start_time), platform::EndResult::Ended);
  EXPECT_EQ(child.Wait(10000), 0u);  // ended with exit code 0, not by itself (7)
}

TEST(WindowsProcesses, AProcessThatEndedIsGone) {
  testing::ChildProgram child({QUORVEX_WINDOWS_TEST_HELPER, "wait"});
  ASSERT_EQ(child.ReadLine(), "ready");
  const std::optional<platform::ProcessRecord> listed = Listed(child.Pid());
  ASSERT_TRUE(listed.has_value());
  child.CloseInput();
  ASSERT_EQ(child.Wait(10000), 7u);
  // The test still holds a handle, so the identifier is not reused yet: the ended process itself.
  EXPECT_EQ(platform::EndProcess(child.Pid(), listed->start_time), platform::EndResult::Gone);
}

}  // namespace
}  // namespace quorvex
