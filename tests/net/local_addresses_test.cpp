// The machine's own addresses: the filter over interface records, and the real query inside a
// network namespace that the test builds.
#include "net/local_addresses.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "net/local_address_filter.h"
#include "platform/dotted_address.h"
#include "platform/linux/address_flags.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::net {
namespace {

// Returns the address in network byte order, as in_addr holds it. Text that inet_pton rejects
// records a failure and gives 0.
std::uint32_t Address(const char* text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text, &address) != 1) ADD_FAILURE() << text;
  return address.s_addr;
}

// Each text goes through inet_aton and then to host order. DottedText must give back the same text
// as inet_ntoa, and the parse and the conversion must return the original values.
TEST(DottedText, WritesFourOctetsFirstFirstAsInetNtoaDoes) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"10.0.0.5", "10.0.0.5"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"1.20.255.3", "1.20.255.3"},
  };
  for (const auto& [input, text] : cases) {
    in_addr address{};
    ASSERT_EQ(::inet_aton(input, &address), 1) << input;
    // DottedText and ParseDottedText work on host-order values, so the network-order s_addr is
    // converted first.
    const std::uint32_t value = platform::FromNetworkOrder(address.s_addr);
    EXPECT_EQ(platform::DottedText(value), text);
    EXPECT_EQ(platform::DottedText(value), ::inet_ntoa(address));
    EXPECT_EQ(platform::ParseDottedText(text), value);
    EXPECT_EQ(platform::ToNetworkOrder(value), address.s_addr);
  }
}

// The expected list drops records whose first flag is set, the one whose second flag is clear, and
// the receive-only one. It keeps an address in 127/8 when the first flag is clear, and keeps a
// repeated address once per record.
TEST(AppendUsableAddresses, KeepsPreferredAddressesOfOrdinaryInterfacesInOrder) {
  const std::vector<platform::InterfaceAddress> interfaces = {
      {Address("127.0.0.1"), true, true},
      {Address("127.0.0.2"), true, true},
      {Address("10.1.0.1"), false, true},
      {Address("10.1.0.2"), false, false},
      {Address("192.168.5.4"), false, true},
      {Address("10.1.0.1"), false, true},   // the same address on another interface
      {Address("127.0.0.9"), false, true},  // a loopback-range address on an ordinary interface
      {Address("10.7.0.1"), false, true, true},  // a receive-only interface
  };
  // The list starts with an entry, to show that addresses are appended after what it already
  // holds.
  std::vector<std::string> list = {"kept"};
  AppendUsableAddresses(interfaces, list);
  EXPECT_EQ(list,
            (std::vector<std::string>{"kept", "10.1.0.1", "192.168.5.4", "10.1.0.1", "127.0.0.9"}));
}

TEST(IsPreferredAddress, LeavesOutTentativeFailedAndDeprecatedAddresses) {
  // Only the tentative, DAD-failed and deprecated bits make an address not preferred. A deprecated
  // bit wins over a permanent one.
  const std::vector<std::pair<std::uint32_t, bool>> cases = {
      {0, true},
      {IFA_F_PERMANENT, true},
      {IFA_F_SECONDARY | IFA_F_NOPREFIXROUTE, true},
      {IFA_F_TENTATIVE, false},
      {IFA_F_DADFAILED | IFA_F_TENTATIVE, false},
      {IFA_F_DEPRECATED, false},
      {IFA_F_PERMANENT | IFA_F_DEPRECATED, false},
  };
  for (const auto& [flags, preferred] : cases) {
    EXPECT_EQ(platform::IsPreferredAddress(flags), preferred) << std::hex << flags;
  }
}

// Returns the program's exit code, or -1 when it cannot be spawned or did not exit normally. The
// program is looked up on PATH and runs with this process's environment.
int RunCommand(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // The wait is retried on EINTR, so a signal during it does not lose the child's status.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A network namespace of the test's own, deleted at the end.
class NamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without root the test is skipped rather than failed.
    if (::geteuid() != 0) GTEST_SKIP() << "building a network namespace needs root";
    // The PID in the name keeps test processes running at the same time out of each other's
    // namespaces.
    name_ = "quorvex-test-" + std::to_string(::getpid());
    if (RunCommand({"ip", "netns", "add", name_}) != 0) {
      // Cleared so that TearDown deletes nothing that SetUp did not create.
      name_.clear();
      GTEST_SKIP() << "ip netns add failed: no network namespaces here";
    }
  }
  void TearDown() override {
    if (!name_.empty()) RunCommand({"ip", "netns", "delete", name_});
  }

  void Ip(std::vector<std::string> args) {
    // Each command is aimed at the test's namespace with -n, so the host's interfaces stay
    // untouched.
    args.insert(args.begin(), {"ip", "-n", name_});
    std::string line;
    // The joined command line is shown only on failure, to name the command that broke.
    for (const auto& arg : args) line += arg + " ";
    ASSERT_EQ(RunCommand(args), 0) << line;
  }

  // AddLocalIpAddresses run by a thread that has entered the namespace.
  std::vector<std::string> LocalAddresses() {
    std::vector<std::string> list;
    std::exception_ptr failure;
    // setns changes only the calling thread, so a thread of its own enters the namespace and the
    // test's thread stays where it was.
    std::thread inside([&] {
      try {
        // ip netns add leaves a file for the namespace under /run/netns, and setns takes a
        // descriptor of it.
        platform::UniqueFd ns(::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC));
        if (!ns.Valid() || ::setns(ns.Get(), CLONE_NEWNET) != 0) {
          throw std::runtime_error("cannot enter the namespace");
        }
        AddLocalIpAddresses(list);
      } catch (...) {
        // An exception cannot leave a thread, so it is kept here and rethrown in the test's thread
        // after join.
        failure = std::current_exception();
      }
    });
    inside.join();
    if (failure) std::rethrow_exception(failure);
    return list;
  }

  std::string name_;
};

TEST_F(NamespaceTest, OnlyLoopbackGivesNoAddress) {
  Ip({"link", "set", "lo", "up"});
  // With only lo up, nothing is listed.
  EXPECT_EQ(LocalAddresses(), std::vector<std::string>{});
}

TEST_F(NamespaceTest, ListsUsableAddressesByInterfaceOrder) {
  Ip({"link", "set", "lo", "up"});
  // This loopback-range address sits on lo, so it is left out as well.
  Ip({"addr", "add", "127.0.0.2/8", "dev", "lo"});
  Ip({"link", "add", "qa", "type", "bridge"});
  Ip({"link", "add", "qb", "type", "bridge"});
  // Addresses added to the later interface first: the list still follows the interfaces.
  Ip({"addr", "add", "10.20.0.1/24", "dev", "qb"});
  Ip({"addr", "add", "10.10.0.1/24", "dev", "qb"});
  Ip({"addr", "add", "10.10.0.1/24", "dev", "qa"});
  // preferred_lft 0 makes the address deprecated at once.
  Ip({"addr", "add", "10.30.0.1/24", "dev", "qa", "preferred_lft", "0"});  // deprecated
  Ip({"addr", "add", "172.16.0.9/16", "dev", "qa"});
  // The IPv6 address is absent from the expected list; nodad keeps it from being tentative, so its
  // family alone keeps it out.
  Ip({"addr", "add", "fd00::1/64", "dev", "qa", "nodad"});
  Ip({"link", "set", "qa", "up"});
  Ip({"link", "set", "qb", "up"});

  // qa's addresses come first although qb's were added earlier: the list follows interface order,
  // then the order addresses were added on each interface.
  EXPECT_EQ(LocalAddresses(),
            (std::vector<std::string>{"10.10.0.1", "172.16.0.9", "10.20.0.1", "10.10.0.1"}));
}

}  // namespace
}  // namespace quorvex::net
