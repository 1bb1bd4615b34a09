// The table format: state names, field encodings, the buffer, the Linux state mapping and the
// rows the Linux provider writes.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "connections/ip_helper_api.h"
#include "platform/linux/tcp_table_builder.h"

namespace quorvex::connections {
namespace {

// Builds a table field from four bytes in memory order, the way the platform lays it out, so each
// case states the raw bytes and not a host-order integer.
std::uint32_t FieldFromBytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  const std::uint8_t bytes[4] = {b0, b1, b2, b3};
  std::uint32_t field;
  std::memcpy(&field, bytes, sizeof field);
  return field;
}

struct StateCase {
  std::uint32_t code;
  const char* text;
};
// GoogleTest calls this to print a failing parameter, so a failure names its code rather than
// dumping the struct's bytes.
void PrintTo(const StateCase& c, std::ostream* os) {
  *os << "code " << c.code;
}

class TcpStateNameTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(TcpStateNameTest, GivesTheDisplayText) {
  EXPECT_EQ(TcpStateName(GetParam().code), GetParam().text);
  // Only codes 1 to 12 have a slot in the name array, which starts at index 0, hence code - 1; 0
  // and 13 go through TcpStateName alone.
  if (GetParam().code >= 1 && GetParam().code <= 12) {
    EXPECT_EQ(TcpStateNames[GetParam().code - 1], GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, TcpStateNameTest,
    ::testing::Values(StateCase{1, "CLOSED"}, StateCase{2, "LISTEN"}, StateCase{3, "SYN-SENT "},
                      StateCase{4, "SYN-RECEIVED"}, StateCase{5, "ESTABLISHED"},
                      StateCase{6, "FIN-WAIT-1"}, StateCase{7, "FIN-WAIT-2"},
                      StateCase{8, "CLOSE-WAIT"}, StateCase{9, "CLOSING"},
                      StateCase{10, "LAST-ACK"}, StateCase{11, "TIME-WAIT"},
                      StateCase{12, "delete TCB"},
                      // Outside 1..12 the platform never reports; the number stands in.
                      StateCase{0, "0"}, StateCase{13, "13"}));

struct FieldCase {
  std::uint8_t bytes[4];
  std::uint16_t port;
  const char* dotted;
};
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << "port " << c.port;
}

class FieldEncodingTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldEncodingTest, PortFromLowBytesInNetworkOrderAndDottedInMemoryOrder) {
  const FieldCase& c = GetParam();
  const std::uint32_t field = FieldFromBytes(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]);
  EXPECT_EQ(PortFromField(field), c.port);
  EXPECT_EQ(DottedFromField(field), c.dotted);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldEncodingTest,
    ::testing::Values(FieldCase{{0x00, 0x50, 0x00, 0x00}, 80, "0.80.0.0"},
                      FieldCase{{0x01, 0xBB, 0xDE, 0xAD}, 443, "1.187.222.173"},
                      FieldCase{{0xFF, 0xFF, 0x12, 0x34}, 65535, "255.255.18.52"},
                      FieldCase{{0x00, 0x00, 0xFF, 0xFF}, 0, "0.0.255.255"},
                      FieldCase{{192, 168, 1, 20}, 49320, "192.168.1.20"},
                      FieldCase{{127, 0, 0, 1}, 32512, "127.0.0.1"}));

TEST(TcpTableBufferTest, ReadsRowsInPlaceAndCutsAnOverstatedCount) {
  // The buffer is a 4-byte count, then 24-byte rows. Here 4 + 2 * 24 + 10 bytes holds two whole
  // rows and 10 bytes of a third.
  TcpTableBuffer buffer(4 + 2 * 24 + 10);  // two rows and a torn third
  // The count claims 5 rows, more than fit, so NumEntries must cut it to the 2 whole rows and
  // never let Row read past the end.
  const std::uint32_t claimed = 5;
  std::memcpy(buffer.data(), &claimed, sizeof claimed);
  const MIB_TCPROW_OWNER_PID second{5, 1, 2, 3, 4, 4242};
  // Offset 4 + 24 is row index 1, so Row(1) must read these bytes in place.
  std::memcpy(static_cast<std::byte*>(buffer.data()) + 4 + 24, &second, sizeof second);
  EXPECT_EQ(buffer.size(), 4u + 2 * 24 + 10);
  ASSERT_EQ(buffer.NumEntries(), 2u);
  EXPECT_EQ(buffer.Row(1).dwOwningPid, 4242u);
  EXPECT_EQ(buffer.Row(1).dwRemotePort, 4u);

  // Buffers of 0 or 3 bytes cannot hold the count, and a 4-byte buffer holds no row, so whatever
  // the count says, all three give 0 entries.
  EXPECT_EQ(TcpTableBuffer(0).NumEntries(), 0u);
  EXPECT_EQ(TcpTableBuffer(3).NumEntries(), 0u);
  TcpTableBuffer empty(4);
  EXPECT_EQ(empty.NumEntries(), 0u);
}

struct LinuxStateCase {
  std::uint8_t linuxState;
  std::uint32_t code;
};
void PrintTo(const LinuxStateCase& c, std::ostream* os) {
  *os << "Linux state " << int(c.linuxState);
}

class LinuxStateMappingTest : public ::testing::TestWithParam<LinuxStateCase> {};

TEST_P(LinuxStateMappingTest, MapsToTheTableCode) {
  // Linux states outside 1 to 13 map to 0, a code that no table row carries, and the builder
  // leaves such sockets out.
  EXPECT_EQ(platform::TableStateFromLinux(GetParam().linuxState), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(EveryLinuxState, LinuxStateMappingTest,
                         ::testing::Values(LinuxStateCase{1, 5},   // ESTABLISHED
                                           LinuxStateCase{2, 3},   // SYN_SENT
                                           LinuxStateCase{3, 4},   // SYN_RECV
                                           LinuxStateCase{4, 6},   // FIN_WAIT1
                                           LinuxStateCase{5, 7},   // FIN_WAIT2
                                           LinuxStateCase{6, 11},  // TIME_WAIT
                                           LinuxStateCase{7, 1},   // CLOSE
                                           LinuxStateCase{8, 8},   // CLOSE_WAIT
                                           LinuxStateCase{9, 10},  // LAST_ACK
                                           LinuxStateCase{10, 2},  // LISTEN
                                           LinuxStateCase{11, 9},  // CLOSING
                                           LinuxStateCase{12, 4},  // NEW_SYN_RECV
                                           LinuxStateCase{13, 1},  // BOUND_INACTIVE
                                           LinuxStateCase{0, 0},   // no such state
                                           LinuxStateCase{14, 0},  // unknown to us
                                           LinuxStateCase{255, 0}));

// inet_pton stores each address in network byte order. The inode is what SocketOwners maps to a
// PID.
platform::TcpSocket Socket(std::uint8_t state, const char* local, std::uint16_t localPort,
                           const char* remote, std::uint16_t remotePort, std::uint64_t inode) {
  platform::TcpSocket socket;
  socket.LinuxState = state;
  ::inet_pton(AF_INET, local, &socket.LocalAddr);
  socket.LocalPort = localPort;
  ::inet_pton(AF_INET, remote, &socket.RemoteAddr);
  socket.RemotePort = remotePort;
  socket.Inode = inode;
  return socket;
}

// Reads the builder's bytes back through TcpTableBuffer, the same reader the platform's tables go
// through. The size check fails if the table has bytes beyond the counted rows.
std::vector<MIB_TCPROW_OWNER_PID> RowsOf(const std::vector<std::byte>& table) {
  TcpTableBuffer buffer(table.size());
  std::memcpy(buffer.data(), table.data(), table.size());
  EXPECT_EQ(table.size(), 4 + 24 * std::size_t{buffer.NumEntries()});
  std::vector<MIB_TCPROW_OWNER_PID> rows;
  for (std::uint32_t i = 0; i < buffer.NumEntries(); ++i) rows.push_back(buffer.Row(i));
  return rows;
}

TEST(BuildTcpTableTest, SortsNumericallyByLocalThenRemoteEndpoint) {
  // Text order or byte-swapped order would put these differently.
  const std::vector<platform::TcpSocket> sockets = {
      Socket(1, "10.0.0.2", 80, "1.1.1.1", 5000, 0), Socket(1, "9.0.0.1", 1024, "1.1.1.1", 5000, 0),
      Socket(1, "9.0.0.1", 80, "4.3.2.1", 5000, 0),  Socket(1, "9.0.0.1", 80, "1.2.3.4", 60000, 0),
      Socket(1, "9.0.0.1", 80, "1.2.3.4", 7000, 0),  Socket(10, "0.0.0.0", 8080, "0.0.0.0", 0, 0),
  };
  const auto rows = RowsOf(platform::BuildTcpTableOwnerPid(sockets, {}));
  ASSERT_EQ(rows.size(), 6u);
  const std::vector<std::pair<std::string, std::uint16_t>> expected = {
      {"0.0.0.0", 8080}, {"9.0.0.1", 80},   {"9.0.0.1", 80},
      {"9.0.0.1", 80},   {"9.0.0.1", 1024}, {"10.0.0.2", 80}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(DottedFromField(rows[i].dwLocalAddr), expected[i].first) << i;
    EXPECT_EQ(PortFromField(rows[i].dwLocalPort), expected[i].second) << i;
  }
  EXPECT_EQ(DottedFromField(rows[1].dwRemoteAddr), "1.2.3.4");
  EXPECT_EQ(PortFromField(rows[1].dwRemotePort), 7000);
  EXPECT_EQ(PortFromField(rows[2].dwRemotePort), 60000);
  EXPECT_EQ(DottedFromField(rows[3].dwRemoteAddr), "4.3.2.1");
}

TEST(BuildTcpTableTest, WritesTheFieldsInThePlatformEncoding) {
  const std::vector<platform::TcpSocket> sockets = {
      Socket(1, "192.168.1.20", 80, "203.0.113.9", 443, 77),  // owned
      Socket(6, "127.0.0.1", 80, "127.0.0.1", 9999, 0),       // TIME_WAIT: no inode
      Socket(8, "127.0.0.1", 81, "127.0.0.1", 9999, 78),      // owner not visible
      Socket(14, "127.0.0.1", 82, "127.0.0.1", 9999, 79),     // unknown state: left out
  };
  // Inode 77 is owned by PID 4321, and inode 78 maps to 0. Inode 0, as on the TIME_WAIT socket,
  // has no entry, so its row's PID is 0 too.
  const platform::SocketOwners owners = {{77, 4321}, {78, 0}};
  const std::vector<std::byte> table = platform::BuildTcpTableOwnerPid(sockets, owners);
  // State 14 maps to 0, so that socket is dropped: 3 rows of 24 bytes after the 4-byte count.
  ASSERT_EQ(table.size(), 4u + 3 * 24);
  // Row 2 (192.168.1.20:80) starts at 4 + 2 * 24: the local port's bytes are 00 50.
  const auto* row2 = reinterpret_cast<const unsigned char*>(table.data()) + 4 + 2 * 24;
  EXPECT_EQ(row2[0], 5);  // ESTABLISHED, little-endian
  EXPECT_EQ(std::vector<int>(row2 + 4, row2 + 8), (std::vector<int>{192, 168, 1, 20}));
  // Port 80 is 0x0050, written high byte first, with the two bytes the reader ignores left at
  // zero.
  EXPECT_EQ(std::vector<int>(row2 + 8, row2 + 12), (std::vector<int>{0x00, 0x50, 0, 0}));
  // The remote port field sits at offset 16 of the row: 443 is 0x01BB.
  EXPECT_EQ(std::vector<int>(row2 + 16, row2 + 20), (std::vector<int>{0x01, 0xBB, 0, 0}));

  const auto rows = RowsOf(table);
  EXPECT_EQ(rows[0].dwState, 11u);
  EXPECT_EQ(rows[0].dwOwningPid, 0u);
  EXPECT_EQ(rows[1].dwState, 8u);
  EXPECT_EQ(rows[1].dwOwningPid, 0u);
  EXPECT_EQ(rows[2].dwOwningPid, 4321u);
}

TEST(BuildTcpTableTest, AnEmptySocketListGivesAHeaderOnly) {
  const std::vector<std::byte> table = platform::BuildTcpTableOwnerPid({}, {});
  // With no sockets the table is just the 4-byte count, holding 0.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(RowsOf(table).size(), 0u);
}

}  // namespace
}  // namespace quorvex::connections
