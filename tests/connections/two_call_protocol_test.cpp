// The two-call read of the table and a refresh's handling of its outcomes, with providers of the
// test's own in place of the platform's entry point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "connections/connection_refresh.h"
#include "tests/connections/peer_fixture.h"
#include "tests/connections/table_fixture.h"

namespace quorvex::connections {
namespace {

using quorvex::testing::Row;
using quorvex::testing::TableSize;
using quorvex::testing::WriteTable;

struct Call {
  bool withBuffer;
  std::uint32_t sizeIn;
  platform::SystemFlag bOrder;
  std::uint32_t ulAf;
  TCP_TABLE_CLASS tableClass;
  std::uint32_t reserved;
};

// What the fake provider answers: the table has rowsAtQuery rows at the first call and
// rowsAtFill rows from the second call on; firstResult replaces the first call's answer. Row i is
// owned by owners[i] where given. atQuery and atFill run inside the first and the second call.
struct FakeProvider {
  std::size_t rowsAtQuery = 2;
  std::size_t rowsAtFill = 2;
  std::uint32_t firstResult = kErrorInsufficientBuffer;
  std::vector<std::uint32_t> owners;
  std::function<void()> atQuery, atFill;
  std::vector<Call> calls;
};
FakeProvider fake;

std::uint32_t QUORVEX_SYSTEM_API FakeGetExtendedTcpTable(void* pTcpTable, std::uint32_t* pdwSize,
                                                         platform::SystemFlag bOrder,
                                                         std::uint32_t ulAf,
                                                         TCP_TABLE_CLASS TableClass,
                                                         std::uint32_t Reserved) {
  fake.calls.push_back({pTcpTable != nullptr, *pdwSize, bOrder, ulAf, TableClass, Reserved});
  const auto& hook = fake.calls.size() == 1 ? fake.atQuery : fake.atFill;
  if (hook) hook();
  const std::size_t rows = fake.calls.size() == 1 ? fake.rowsAtQuery : fake.rowsAtFill;
  if (fake.calls.size() == 1 && fake.firstResult != kErrorInsufficientBuffer) {
    return fake.firstResult;
  }
  const auto needed = static_cast<std::uint32_t>(TableSize(rows));
  if (pTcpTable == nullptr || *pdwSize < needed) {
    *pdwSize = needed;
    return kErrorInsufficientBuffer;
  }
  std::vector<MIB_TCPROW_OWNER_PID> table;
  for (std::size_t i = 0; i < rows; ++i) {
    // PIDs above pid_max: rows are kept, their name and path are empty.
    const auto owner = i < fake.owners.size() ? fake.owners[i] : std::uint32_t(4194500 + i);
    table.push_back(
        Row(5, "10.0.0.1", static_cast<std::uint16_t>(1000 + i), "198.51.100.1", 443, owner));
  }
  WriteTable(pTcpTable, table);
  return kNoError;
}

class TwoCallProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetExtendedTcpTable;
    fake = FakeProvider();
    GetExtendedTcpTable = &FakeGetExtendedTcpTable;
  }
  void TearDown() override { GetExtendedTcpTable = saved_; }

  std::vector<TConnectionRow> Refresh() {
    std::vector<TConnectionRow> rows;
    RefreshConnectionRows(Environment(), table_,
                          [&rows](TConnectionRow&& row) { rows.push_back(std::move(row)); });
    return rows;
  }
  TRefreshEnvironment Environment() {
    return {none_, name_, [] { return true; }, [](const std::string&) { return "loc"; },
            [this] { ++hookCalls_; }};
  }

  TGetExtendedTcpTable saved_ = nullptr;
  std::vector<std::string> none_;
  std::string name_ = "pc";
  std::optional<TcpTableBuffer> table_;
  int hookCalls_ = 0;
};

TEST_F(TwoCallProtocolTest, SizeQueryThenSortedFillWithTheExactSize) {
  const auto rows = Refresh();
  ASSERT_EQ(fake.calls.size(), 2u);
  const Call& query = fake.calls[0];
  EXPECT_FALSE(query.withBuffer);
  EXPECT_EQ(query.sizeIn, 0u);
  EXPECT_FALSE(query.bOrder);
  const Call& fill = fake.calls[1];
  EXPECT_TRUE(fill.withBuffer);
  EXPECT_EQ(fill.sizeIn, TableSize(2));
  EXPECT_TRUE(fill.bOrder);
  for (const Call& call : fake.calls) {
    EXPECT_EQ(call.ulAf, 2u);
    EXPECT_EQ(call.tableClass, TCP_TABLE_OWNER_PID_ALL);
    EXPECT_EQ(call.reserved, 0u);
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].SubItems[4], "1000");
  EXPECT_EQ(rows[1].SubItems[4], "1001");
  EXPECT_EQ(hookCalls_, 2);
  EXPECT_FALSE(table_.has_value());  // released at the end of the run
}

TEST_F(TwoCallProtocolTest, ATableThatGrewBetweenTheCallsGivesNoRowsThatRunOnly) {
  fake.rowsAtQuery = 2;
  fake.rowsAtFill = 3;
  EXPECT_TRUE(Refresh().empty());
  EXPECT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(hookCalls_, 0);
  EXPECT_FALSE(table_.has_value());

  fake.calls.clear();  // the next run starts over with a size query
  fake.rowsAtQuery = 3;
  EXPECT_EQ(Refresh().size(), 3u);
}

TEST_F(TwoCallProtocolTest, AFirstCallOtherThan122IsNoTable) {
  for (const std::uint32_t result : {kNoError, kErrorInvalidParameter, 50u}) {
    fake = FakeProvider();
    fake.firstResult = result;
    EXPECT_TRUE(Refresh().empty()) << result;
    EXPECT_EQ(fake.calls.size(), 1u) << result;
    EXPECT_FALSE(table_.has_value());
  }
}

TEST_F(TwoCallProtocolTest, AnEmptyTableIsNoRowsAndNoError) {
  fake.rowsAtQuery = fake.rowsAtFill = 0;
  EXPECT_TRUE(Refresh().empty());
  EXPECT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(hookCalls_, 0);
}

TEST_F(TwoCallProtocolTest, AnUnboundEntryPointIsNoTable) {
  GetExtendedTcpTable = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(QueryTcpTableSize(size), kErrorProcNotFound);
  TcpTableBuffer buffer(4);
  EXPECT_EQ(FillTcpTable(buffer, size), kErrorProcNotFound);
  EXPECT_TRUE(Refresh().empty());
  EXPECT_FALSE(table_.has_value());
}

TEST_F(TwoCallProtocolTest, AFillNeverClaimsMoreThanTheBuffer) {
  TcpTableBuffer buffer(TableSize(1));
  std::uint32_t size = static_cast<std::uint32_t>(TableSize(2));
  EXPECT_EQ(FillTcpTable(buffer, size), kErrorInvalidParameter);
  EXPECT_TRUE(fake.calls.empty());
}

// Names come from the one snapshot that the run takes after the size query and before the fill:
// a process started before it is named, one started after it is not (its path is still found).
TEST_F(TwoCallProtocolTest, TheRunsSnapshotIsTakenBetweenTheTwoCalls) {
  using quorvex::testing::ChildProcess;
  const quorvex::testing::TempFolder folder;
  const std::string tag = std::to_string(::getpid());
  const std::string early = "qvx-query-" + tag, late = "qvx-fill-" + tag;
  std::optional<ChildProcess> startedAtQuery, startedAtFill;
  fake.atQuery = [&] { startedAtQuery.emplace(std::vector<std::string>{CopyPeer(folder, early)}); };
  fake.atFill = [&] {
    startedAtFill.emplace(std::vector<std::string>{CopyPeer(folder, late)});
    fake.owners = {static_cast<std::uint32_t>(startedAtQuery->Pid()),
                   static_cast<std::uint32_t>(startedAtFill->Pid())};
  };
  const auto rows = Refresh();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].SubItems[0], early);
  EXPECT_EQ(rows[0].SubItems[10], (folder.Path() / early).string());
  EXPECT_EQ(rows[1].SubItems[0], "");
  EXPECT_EQ(rows[1].SubItems[10], (folder.Path() / late).string());
}

TEST_F(TwoCallProtocolTest, AFailureInsideTheRunReleasesTheTableAndKeepsEarlierRows) {
  std::vector<TConnectionRow> rows;
  EXPECT_THROW(RefreshConnectionRows(Environment(), table_,
                                     [&rows](TConnectionRow&& row) {
                                       if (!rows.empty()) throw std::bad_alloc();
                                       rows.push_back(std::move(row));
                                     }),
               std::bad_alloc);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_FALSE(table_.has_value());
}

}  // namespace
}  // namespace quorvex::connections
