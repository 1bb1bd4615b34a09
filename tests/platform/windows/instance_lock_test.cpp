// The single-instance lock as a named mutex: a second holder, in this process or another, is
// refused until the first lets go or ends, however it ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/instance_lock.h"
#include "tests/platform/windows/child_program.h"

namespace quorvex {
namespace {

using platform::TInstanceLock;
using TState = TInstanceLock::TState;

// The process id in the name keeps simultaneous runs of the suite apart, and the prefix keeps each
// test's mutex apart from the others'.
std::string UniqueKey(const char* test) {
  return std::string("quorvex-test-") + test + "-" + std::to_string(::GetCurrentProcessId());
}

TEST(WindowsInstanceLock, SecondInstanceIsRefusedUntilTheFirstLetsGo) {
  const std::string key = UniqueKey("second");
  {
    const TInstanceLock first(key);
    ASSERT_EQ(first.State(), TState::Held);
    EXPECT_EQ(first.Path(), key);
    EXPECT_EQ(TInstanceLock(key).State(), TState::HeldByOther);
    // other is declared after first, so it is destroyed first, and first lets go only after the
    // helper has ended.
    testing::ChildProgram other({QUORVEX_WINDOWS_TEST_HELPER, "lock", key});
    EXPECT_EQ(other.ReadLine(), "other");
  }
  testing::ChildProgram holder({QUORVEX_WINDOWS_TEST_HELPER, "lock", key});
  EXPECT_EQ(holder.ReadLine(), "held");
  EXPECT_EQ(TInstanceLock(key).State(), TState::HeldByOther);
  // Closing the helper's input makes it let go and exit by itself with code 7.
  holder.CloseInput();
  ASSERT_EQ(holder.Wait(10000), 7u);
  EXPECT_EQ(TInstanceLock(key).State(), TState::Held);
}

TEST(WindowsInstanceLock, AHolderThatIsKilledLeavesNoLockBehind) {
  const std::string key = UniqueKey("killed");
  testing::ChildProgram holder({QUORVEX_WINDOWS_TEST_HELPER, "lock", key});
  ASSERT_EQ(holder.ReadLine(), "held");
  // Ending the holder from outside with code 9 means only the system can release its mutex.
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, holder.Pid());
  ASSERT_NE(process, nullptr);
  ::TerminateProcess(process, 9);
  ::CloseHandle(process);
  ASSERT_EQ(holder.Wait(10000), 9u);
  EXPECT_EQ(TInstanceLock(key).State(), TState::Held);
}

TEST(WindowsInstanceLock, KeysThatAreNoPlainNameGiveNoLock) {
  // Both an empty key and a key with a namespace prefix give no lock and an empty path.
  for (const std::string& key : {std::string(), std::string("Global\\quorvex-test")}) {
    const TInstanceLock lock(key);
    EXPECT_EQ(lock.State(), TState::Unavailable) << key;
    EXPECT_TRUE(lock.Path().empty()) << key;
  }
}

}  // namespace
}  // namespace quorvex
