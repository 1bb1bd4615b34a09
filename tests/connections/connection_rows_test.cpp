// The rows of a refresh from hand-made tables: filters, formats, and which lookups are made.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "connections/connection_refresh.h"
#include "tests/connections/table_fixture.h"

namespace quorvex::connections {
namespace {

using quorvex::testing::MakeTable;
using quorvex::testing::Row;

// PIDs above the largest pid_max (2^22): no such process, so no image path.
constexpr std::uint32_t kOwnPid = 4194400;
constexpr std::uint32_t kPidA = 4194401;
constexpr std::uint32_t kPidB = 4194402;
// Snapshot() below names kPidA, kPidB and kOwnPid but not this pid, so its rows come out with an
// empty program name rather than "Unknow".
constexpr std::uint32_t kPidNotInSnapshot = 4194403;

// Builds the TRefreshEnvironment that AddConnectionRows reads and records every call made through
// it, so tests can check how often the remote-only flag is read, which locations are looked up and
// how often the per-row hook runs.
struct Recorder {
  std::vector<std::string> localAddresses;
  // Comes back as the third sub-item of every row, the local host column.
  std::string computerName = "desk-7";
  bool remoteOnly = false;
  int hookCalls = 0;
  int remoteOnlyReads = 0;
  std::vector<std::string> locationLookups;
  std::vector<TConnectionRow> rows;

  // The lambdas capture this, so the returned environment must not outlive the Recorder; each call
  // builds a new environment over the same counters.
  TRefreshEnvironment Environment() {
    return TRefreshEnvironment{localAddresses, computerName,
                               [this] {
                                 ++remoteOnlyReads;
                                 return remoteOnly;
                               },
                               [this](const std::string& address) {
                                 locationLookups.push_back(address);
                                 // The "loc(ADDRESS)" text lets a test check that a row's location
                                 // column came from that row's own remote address.
                                 return "loc(" + address + ")";
                               },
                               [this] { ++hookCalls; }};
  }

  // kOwnPid is given as the program's own pid, so rows it owns are dropped; rows reach the
  // callback in table order and are moved into rows. No byte-count table is passed, so rows carry
  // no counts.
  void Run(const TcpTableBuffer& table, const process::TProcessSnapshot& snapshot) {
    AddConnectionRows(Environment(), table, snapshot, kOwnPid,
                      [this](TConnectionRow&& row) { rows.push_back(std::move(row)); });
  }
};

process::TProcessSnapshot Snapshot() {
  return process::TProcessSnapshot({{kPidA, "alpha.exe"}, {kPidB, "beta"}, {kOwnPid, "self"}});
}

TEST(ConnectionRowsTest, AnAddedRowHasTheCaptionAndElevenSubItems) {
  Recorder recorder;
  auto row = Row(3, "192.168.1.20", 50000, "203.0.113.9", 443, kPidA);
  row.dwLocalPort |= 0xABCD0000;  // upper bits are ignored
  row.dwRemotePort |= 0x12340000;
  recorder.Run(MakeTable({row}), Snapshot());
  ASSERT_EQ(recorder.rows.size(), 1u);
  // State 3 lists as "SYN-SENT " with a trailing space, while state 8 below lists as "CLOSE-WAIT"
  // with none; the sixth and last sub-items are empty here. Both ports still list as "50000" and
  // "443" despite the bits set above.
  const TConnectionRow expected{"4194401",
                                {"alpha.exe", "TCP", "desk-7", "192.168.1.20", "50000", "",
                                 "203.0.113.9", "443", "SYN-SENT ", "loc(203.0.113.9)", ""}};
  EXPECT_EQ(recorder.rows[0], expected);
}

TEST(ConnectionRowsTest, ByteCountsAreMatchedToRowsByBothEnds) {
  Recorder recorder;
  using quorvex::testing::AddrField;
  // Keyed by local address, local port, remote address and remote port, each entry giving sent and
  // received counts. The row on local port 40000 matches the first entry and gets 1500 and 70; the
  // row on port 40002 matches no entry, so its counts stay empty rather than zero.
  const platform::TcpByteCountTable counts = {
      {{AddrField("10.0.0.1"), 40000, AddrField("203.0.113.9"), 443}, {1500, 70}},
      // Same addresses, other local port: another connection.
      {{AddrField("10.0.0.1"), 40001, AddrField("203.0.113.9"), 443}, {9, 9}},
  };
  const TcpTableBuffer table = MakeTable({Row(5, "10.0.0.1", 40000, "203.0.113.9", 443, kPidA),
                                          Row(5, "10.0.0.1", 40002, "203.0.113.9", 443, kPidA)});
  AddConnectionRows(
      recorder.Environment(), table, Snapshot(), kOwnPid,
      [&](TConnectionRow&& row) { recorder.rows.push_back(std::move(row)); }, &counts);
  ASSERT_EQ(recorder.rows.size(), 2u);
  EXPECT_EQ(recorder.rows[0].BytesSent, 1500u);
  EXPECT_EQ(recorder.rows[0].BytesReceived, 70u);
  EXPECT_FALSE(recorder.rows[1].BytesSent.has_value());
  EXPECT_FALSE(recorder.rows[1].BytesReceived.has_value());
}

struct FilterCase {
  const char* name;
  std::uint32_t pid;
  const char* remote;
  bool remoteOnly;
  std::vector<std::string> localAddresses;
  bool kept;
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class ConnectionFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ConnectionFilterTest, KeepsOrSkipsTheRow) {
  const FilterCase& c = GetParam();
  Recorder recorder;
  recorder.remoteOnly = c.remoteOnly;
  recorder.localAddresses = c.localAddresses;
  recorder.Run(MakeTable({Row(5, "10.1.2.3", 40000, c.remote, 80, c.pid)}), Snapshot());
  EXPECT_EQ(recorder.rows.size(), c.kept ? 1u : 0u);
  // The hook runs once per table row, kept or skipped.
  EXPECT_EQ(recorder.hookCalls, 1);
  // Location lookups only for added rows.
  EXPECT_EQ(recorder.locationLookups.size(), recorder.rows.size());
}

// The name callback gives each instance its case name, e.g.
// Filters/ConnectionFilterTest.KeepsOrSkipsTheRow/OwnPid.
INSTANTIATE_TEST_SUITE_P(
    Filters, ConnectionFilterTest,
    ::testing::Values(
        FilterCase{"OwnerZero", 0, "203.0.113.9", false, {}, false},
        FilterCase{"OwnPid", kOwnPid, "203.0.113.9", false, {}, false},
        FilterCase{"NoRemoteEnd", kPidA, "0.0.0.0", false, {}, false},
        FilterCase{"Loopback1RemoteOnly", kPidA, "127.0.0.1", true, {}, false},
        FilterCase{"Loopback1All", kPidA, "127.0.0.1", false, {}, true},
        // Every address of 127.0.0.0/8 is this machine, listed or not.
        FilterCase{"Loopback2RemoteOnly", kPidA, "127.0.0.2", true, {}, false},
        FilterCase{"Loopback3RemoteOnly", kPidA, "127.3.4.5", true, {}, false},
        FilterCase{"LoopbackHighRemoteOnly", kPidA, "127.255.255.254", true, {}, false},
        FilterCase{"Loopback2All", kPidA, "127.0.0.2", false, {}, true},
        FilterCase{"Loopback2Listed", kPidA, "127.0.0.2", true, {"10.1.2.3", "127.0.0.2"}, false},
        FilterCase{"Loopback2ListedAll", kPidA, "127.0.0.2", false, {"127.0.0.2"}, true},
        // Neighbours of the block are not loopback; a 127 elsewhere in the address does not count.
        FilterCase{"BelowLoopback", kPidA, "126.255.255.255", true, {}, true},
        FilterCase{"AboveLoopback", kPidA, "128.0.0.1", true, {}, true},
        FilterCase{"LastOctet127", kPidA, "10.0.0.127", true, {}, true},
        FilterCase{"OwnAddressRemoteOnly", kPidA, "10.1.2.3", true, {"10.1.2.3"}, false},
        FilterCase{"OwnAddressAll", kPidA, "10.1.2.3", false, {"10.1.2.3"}, true},
        // The whole text must match: 10.1.2.30 is not 10.1.2.3.
        FilterCase{"PrefixOfListed", kPidA, "10.1.2.30", true, {"10.1.2.3"}, true},
        FilterCase{"Foreign", kPidA, "203.0.113.9", true, {"10.1.2.3"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The location of a remote address is looked up once in a refresh, for the first row that has it;
// every row with that address carries it.
TEST(ConnectionRowsTest, HookPerTableRowRemoteOnlyPerTestedRowLookupsPerRemoteAddress) {
  Recorder recorder;
  recorder.remoteOnly = true;
  const auto table = MakeTable({
      Row(2, "0.0.0.0", 80, "0.0.0.0", 0, kPidA),                       // listening: skipped early
      Row(11, "127.0.0.1", 80, "127.0.0.1", 5555, 0),                   // TIME-WAIT: no owner
      Row(5, "127.0.0.1", 5556, "127.0.0.1", 80, kPidB),                // local remote end
      Row(5, "10.1.2.3", 5557, "198.51.100.7", 443, kPidB),             // kept
      Row(5, "10.1.2.3", 5558, "198.51.100.8", 443, kPidB),             // kept, same process
      Row(8, "10.1.2.3", 5559, "198.51.100.9", 22, kPidNotInSnapshot),  // kept, no name
      Row(5, "10.1.2.3", 5560, "198.51.100.7", 8443, kPidA),            // kept, address again
  });
  recorder.Run(table, Snapshot());
  // One hook call for each of the 7 table rows.
  EXPECT_EQ(recorder.hookCalls, 7);
  // The listening row and the owner-zero row are dropped before the flag is read, so 5 of the 7
  // rows read it; the loopback-remote row reads it and is then skipped.
  EXPECT_EQ(recorder.remoteOnlyReads, 5);
  EXPECT_EQ(recorder.locationLookups,
            (std::vector<std::string>{"198.51.100.7", "198.51.100.8", "198.51.100.9"}));
  // Kept rows keep table order: indices 0 and 1 are kPidB, 2 is kPidNotInSnapshot, 3 is kPidA.
  ASSERT_EQ(recorder.rows.size(), 4u);
  for (const TConnectionRow& row : recorder.rows)
    EXPECT_EQ(row.SubItems[9], "loc(" + row.SubItems[6] + ")");
  EXPECT_EQ(recorder.rows[3].SubItems[0], "alpha.exe");
  EXPECT_EQ(recorder.rows[0].SubItems[0], "beta");
  EXPECT_EQ(recorder.rows[1].SubItems[0], "beta");
  // Two rows of one process carry the same file path.
  EXPECT_EQ(recorder.rows[0].SubItems[10], recorder.rows[1].SubItems[10]);
  EXPECT_EQ(recorder.rows[1].SubItems[4], "5558");
  EXPECT_EQ(recorder.rows[2].Caption, "4194403");
  EXPECT_EQ(recorder.rows[2].SubItems[0], "");  // started after the snapshot
  EXPECT_EQ(recorder.rows[2].SubItems[8], "CLOSE-WAIT");
}

TEST(ConnectionRowsTest, TheRemoteOnlyFlagIsReadAnewForEveryTestedRow) {
  Recorder recorder;
  bool flag = false;
  TRefreshEnvironment env = recorder.Environment();
  env.RemoteOnly = [&flag] { return flag = !flag; };  // on, off, on, ...
  std::vector<TConnectionRow> rows;
  AddConnectionRows(env,
                    MakeTable({Row(5, "10.1.2.3", 1, "127.0.0.1", 80, kPidA),
                               Row(5, "10.1.2.3", 2, "127.0.0.1", 80, kPidA),
                               Row(5, "10.1.2.3", 3, "127.0.0.1", 80, kPidA)}),
                    Snapshot(), kOwnPid, [&rows](TConnectionRow&& row) { rows.push_back(row); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].SubItems[4], "2");
}

// A default-constructed snapshot names every row "Unknow", spelled so, unlike a valid snapshot
// lacking the pid, which leaves the name empty.
TEST(ConnectionRowsTest, AnInvalidSnapshotNamesEveryRowUnknow) {
  Recorder recorder;
  recorder.Run(MakeTable({Row(5, "10.1.2.3", 1, "198.51.100.7", 80, kPidA)}),
               process::TProcessSnapshot());
  ASSERT_EQ(recorder.rows.size(), 1u);
  EXPECT_EQ(recorder.rows[0].SubItems[0], "Unknow");
}

// With no table rows the hook, being per row, is never called.
TEST(ConnectionRowsTest, AnEmptyTableGivesNoRowsAndNoHookCalls) {
  Recorder recorder;
  recorder.Run(MakeTable({}), Snapshot());
  EXPECT_TRUE(recorder.rows.empty());
  EXPECT_EQ(recorder.hookCalls, 0);
}

}  // namespace
}  // namespace quorvex::connections
