// The procfs readers over a small /proc tree written by the test: /proc/net/tcp and the
// descriptor links of a few processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "connections/ip_helper_api.h"
#include "platform/linux/socket_owners.h"
#include "platform/linux/tcp_sockets.h"
#include "platform/linux/tcp_table_builder.h"
#include "tests/support/temp_folder.h"

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;

// Lines as net/ipv4/tcp_ipv4.c prints them on a little-endian machine.
constexpr const char* kNetTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        "
    "0 111 1 0000000000000000 100 0 0 10 0\n"
    "   1: 1401A8C0:C350 0971000B:01BB 01 00000000:00000000 02:000A7B2C 00000000  1000        "
    "0 222 2 0000000000000000 20 4 30 10 -1\n"
    "   2: 0100007F:1F90 0100007F:D431 06 00000000:00000000 03:00001707 00000000     0        "
    "0 0 3 0000000000000000\n"
    "   3: this line is torn\n"
    "   4: 0100007F:1F91 0100007F:D432 08 00000000:00000000 00:00000000 00000000  1000        "
    "0 333 1 0000000000000000 20 4 30 10 -1\n";

class ProcFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "net");
    std::ofstream(root_ / "net" / "tcp") << kNetTcp;
  }

  void Link(const std::string& pid, const std::string& fd, const std::string& target) {
    fs::create_directories(root_ / pid / "fd");
    fs::create_symlink(target, root_ / pid / "fd" / fd);
  }

  quorvex::testing::TempFolder folder_;
  fs::path root_ = folder_.Path();
};

TEST_F(ProcFixture, ParsesNetTcpLinesAndSkipsTornOnes) {
  const auto sockets = ReadTcpSocketsProcfs(root_.string());
  ASSERT_TRUE(sockets.has_value());
  ASSERT_EQ(sockets->size(), 4u);
  const TcpSocket& established = (*sockets)[1];
  EXPECT_EQ(established.LinuxState, 1);
  EXPECT_EQ(connections::DottedFromField(established.LocalAddr), "192.168.1.20");
  EXPECT_EQ(established.LocalPort, 50000);
  EXPECT_EQ(connections::DottedFromField(established.RemoteAddr), "11.0.113.9");
  EXPECT_EQ(established.RemotePort, 443);
  EXPECT_EQ(established.Inode, 222u);
  EXPECT_EQ((*sockets)[0].LinuxState, 10);
  EXPECT_EQ((*sockets)[0].RemoteAddr, 0u);
  EXPECT_EQ((*sockets)[2].Inode, 0u);
}

TEST_F(ProcFixture, AMissingFileIsNoList) {
  EXPECT_FALSE(ReadTcpSocketsProcfs((root_ / "absent").string()).has_value());
}

TEST_F(ProcFixture, OwnersComeFromDescriptorLinksAndTheLowestPidWins) {
  Link("900", "3", "socket:[111]");
  Link("75", "4", "socket:[111]");  // shares the listener; 75 < 900 though listed later
  Link("75", "5", "/dev/null");
  Link("1000", "7", "socket:[222]");
  Link("1000", "8", "socket:[999]");  // a socket nobody asked about
  Link("1000", "9", "socket:[22]");   // a prefix of a wanted inode is not that inode
  Link("42", "0", "pipe:[333]");      // same number, not a socket
  fs::create_directories(root_ / "self");
  fs::create_directories(root_ / "sys");

  SocketOwners owners = {{111, 0}, {222, 0}, {333, 0}};
  FindSocketOwners(root_.string(), owners);
  EXPECT_EQ(owners.at(111), 75u);
  EXPECT_EQ(owners.at(222), 1000u);
  EXPECT_EQ(owners.at(333), 0u);
  EXPECT_EQ(owners.size(), 3u);
}

// Hundreds of processes whose sockets overlap in many ways: the walk is spread over threads, and
// each socket must still go to the lowest PID that holds it, every time.
TEST_F(ProcFixture, ManyProcessesSharingSocketsEachSocketGoesToItsLowestPid) {
  std::map<std::uint64_t, std::uint32_t> lowest;
  for (std::uint32_t pid = 10; pid < 400; ++pid) {
    for (const std::uint64_t inode : {1000 + (pid * 7) % 97, 2000 + pid % 13, 3000 + pid}) {
      Link(std::to_string(pid), std::to_string(inode), "socket:[" + std::to_string(inode) + "]");
      const auto [known, added] = lowest.emplace(inode, pid);
      if (!added) known->second = std::min(known->second, pid);
    }
  }
  for (int round = 0; round < 20; ++round) {
    SocketOwners owners;
    for (const auto& [inode, pid] : lowest) owners.emplace(inode, 0);
    owners.emplace(5000, 0);  // nobody holds it: the walk goes through every process
    FindSocketOwners(root_.string(), owners);
    for (const auto& [inode, pid] : lowest) ASSERT_EQ(owners.at(inode), pid) << inode;
    ASSERT_EQ(owners.at(5000), 0u);
  }
  // Every wanted socket found early: the later processes hold them too and do not win them.
  SocketOwners first = {{1000 + (10 * 7) % 97, 0}, {2000 + 10 % 13, 0}};
  FindSocketOwners(root_.string(), first);
  EXPECT_EQ(first.at(1000 + (10 * 7) % 97), 10u);
  EXPECT_EQ(first.at(2000 + 10 % 13), 10u);
}

TEST_F(ProcFixture, TheTableFromProcfsCarriesStatesPortsAndOwners) {
  Link("500", "3", "socket:[111]");
  Link("600", "3", "socket:[222]");
  const auto table = ReadTcpTableOwnerPid(root_.string(), false);
  ASSERT_TRUE(table.has_value());
  connections::TcpTableBuffer buffer(table->size());
  std::memcpy(buffer.data(), table->data(), table->size());
  ASSERT_EQ(buffer.NumEntries(), 4u);
  // Sorted: 127.0.0.1:8080 listener, its TIME-WAIT child, 127.0.0.1:8081, 192.168.1.20:50000.
  const struct {
    std::uint32_t state, pid;
    const char* local;
    std::uint16_t localPort;
    const char* remote;
    std::uint16_t remotePort;
  } expected[] = {{2, 500, "127.0.0.1", 8080, "0.0.0.0", 0},
                  {11, 0, "127.0.0.1", 8080, "127.0.0.1", 54321},
                  {8, 0, "127.0.0.1", 8081, "127.0.0.1", 54322},
                  {5, 600, "192.168.1.20", 50000, "11.0.113.9", 443}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    const auto row = buffer.Row(i);
    EXPECT_EQ(row.dwState, expected[i].state) << i;
    EXPECT_EQ(row.dwOwningPid, expected[i].pid) << i;
    EXPECT_EQ(connections::DottedFromField(row.dwLocalAddr), expected[i].local) << i;
    EXPECT_EQ(connections::PortFromField(row.dwLocalPort), expected[i].localPort) << i;
    EXPECT_EQ(connections::DottedFromField(row.dwRemoteAddr), expected[i].remote) << i;
    EXPECT_EQ(connections::PortFromField(row.dwRemotePort), expected[i].remotePort) << i;
  }
}

TEST_F(ProcFixture, NoSourceIsNoTable) {
  EXPECT_FALSE(ReadTcpTableOwnerPid((root_ / "absent").string(), false).has_value());
}

}  // namespace
}  // namespace quorvex::platform
