// The computer name is the host name of the process's UTS namespace.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

#include "net/net_helper_funcs.h"

namespace quorvex::net {
namespace {

TEST(GetLocalComputerName, IsTheHostName) {
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(GetLocalComputerName(), name);
}

TEST(GetLocalComputerName, FollowsAHostNameSetInANamespace) {
  // A thread of its own unshares the UTS namespace, so the test's own host name stays.
  const std::string wanted = "quorvex-test-host-" + std::to_string(::getpid());
  std::string seen;
  bool entered = false;
  std::thread inside([&] {
    if (::unshare(CLONE_NEWUTS) != 0) return;
    if (::sethostname(wanted.data(), wanted.size()) != 0) return;
    entered = true;
    seen = GetLocalComputerName();
  });
  inside.join();
  if (!entered) GTEST_SKIP() << "cannot enter a UTS namespace here";
  EXPECT_EQ(seen, wanted);
}

}  // namespace
}  // namespace quorvex::net
