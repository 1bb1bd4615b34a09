// What the list and the command line make of a refresh's rows: the order by each kind of column,
// the find filter, the marking of changes across refreshes, and the JSON and CSV outputs read
// back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "connections/row_changes.h"
#include "connections/row_columns.h"
#include "connections/row_export.h"
#include "connections/row_filter.h"
#include "connections/row_sort.h"
#include "platform/text_collation.h"
#include "tests/support/csv_records.h"

namespace quorvex::connections {
namespace {

struct Cells {
  std::string pid = "100";
  std::string name = "app";
  std::string local = "10.0.0.1";
  std::string localPort = "5000";
  std::string server;
  std::string remote = "203.0.113.1";
  std::string remotePort = "443";
  std::string state = "ESTABLISHED";
  std::string location = "somewhere";
  std::string path = "/usr/bin/app";
  std::optional<std::uint64_t> sent;
  std::optional<std::uint64_t> received;
};

TConnectionRow MakeRow(const Cells& c) {
  TConnectionRow row;
  row.Caption = c.pid;
  row.SubItems = {c.name,   "TCP",        "desk",  c.local,    c.localPort, c.server,
                  c.remote, c.remotePort, c.state, c.location, c.path};
  row.BytesSent = c.sent;
  row.BytesReceived = c.received;
  return row;
}

std::string CodePointKey(std::string_view text) {
  static const platform::TextCollation collation("C.UTF-8");
  return collation.SortKey(text);
}

// ---- sort

struct SortCase {
  const char* name;
  TRowColumn column;
  std::vector<Cells> rows;
  std::vector<std::size_t> ascending;
  std::vector<std::size_t> descending;
};

class RowSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(RowSortTest, OrdersByTheColumnsKindKeepingTiesInTableOrderAndEmptiesLast) {
  const SortCase& c = GetParam();
  std::vector<TConnectionRow> rows;
  for (const Cells& cells : c.rows) rows.push_back(MakeRow(cells));
  EXPECT_EQ(SortedRowOrder(rows, c.column, TSortOrder::Ascending, CodePointKey), c.ascending);
  EXPECT_EQ(SortedRowOrder(rows, c.column, TSortOrder::Descending, CodePointKey), c.descending);
}

// A row that differs from the default one in one text.
Cells With(std::string Cells::*field, std::string value) {
  Cells c;
  c.*field = std::move(value);
  return c;
}
Cells Pid(std::string pid) {
  return With(&Cells::pid, std::move(pid));
}
Cells RemotePort(std::string port) {
  return With(&Cells::remotePort, std::move(port));
}
Cells Remote(std::string address) {
  return With(&Cells::remote, std::move(address));
}
Cells Name(std::string name) {
  return With(&Cells::name, std::move(name));
}
Cells Sent(std::optional<std::uint64_t> sent) {
  Cells c;
  c.sent = sent;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, RowSortTest,
    ::testing::Values(
        // As texts "10" < "9"; as numbers 9 < 10 < 100. Two rows of PID 10 keep their order.
        SortCase{"pid",
                 TRowColumn::Pid,
                 {Pid("100"), Pid("9"), Pid("10"), Pid("10"), Pid("4194304")},
                 {1, 2, 3, 0, 4},
                 {4, 0, 2, 3, 1}},
        SortCase{"port",
                 TRowColumn::RemotePort,
                 {RemotePort("8080"), RemotePort("80"), RemotePort("443"), RemotePort("65535")},
                 {1, 2, 0, 3},
                 {3, 0, 2, 1}},
        // By value: 9.x < 10.x < 192.x; as texts "10" < "192" < "9". The empty cell stays last.
        SortCase{"address",
                 TRowColumn::RemoteAddress,
                 {Remote("192.168.0.1"), Remote(""), Remote("9.255.255.255"), Remote("10.0.0.1"),
                  Remote("10.0.0.1"), Remote("255.255.255.255")},
                 {2, 3, 4, 0, 5, 1},
                 {5, 0, 3, 4, 2, 1}},
        SortCase{"text",
                 TRowColumn::ImageName,
                 {Name("sshd"), Name(""), Name("Xorg"), Name("curl"), Name("sshd"), Name("浏览器")},
                 {2, 3, 0, 4, 5, 1},
                 {5, 0, 4, 3, 2, 1}},
        // Rows without counts come last in both directions; 0 is a count like any other.
        SortCase{"bytes",
                 TRowColumn::BytesSent,
                 {Sent(1024), Sent(std::nullopt), Sent(0), Sent(1ULL << 40), Sent(1024)},
                 {2, 0, 4, 3, 1},
                 {3, 0, 4, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- filter

TEST(RowFilterTest, FindsTheTextIgnoringCaseInEverySearchedColumnOnly) {
  Cells c;
  c.pid = "4242";
  c.name = "FireFox-ESR";
  c.local = "192.0.2.55";
  c.localPort = "41234";
  c.server = "Mail.Example.ORG";
  c.remote = "198.51.100.7";
  c.remotePort = "993";
  c.state = "CLOSE_WAIT";
  c.location = "北京市 Ärzte";
  c.path = "/opt/Firefox/firefox-bin";
  const std::string text = RowSearchText(MakeRow(c));

  struct Case {
    const char* find;
    bool kept;
  };
  const Case cases[] = {
      {"", true},
      {"firefox-esr", true},  // image name, case folded
      {"OPT/FIREFOX", true},  // path
      {"2.55", true},         // local address
      {"41234", true},        // local port
      {"example.org", true},  // remote host name
      {"100.7", true},        // remote address
      {"993", true},          // remote port
      {"close_wait", true},   // state
      {"北京", true},         // location
      {"ärzte", true},        // non-ASCII letters fold too
      {"TCP", false},         // protocol is not searched
      {"desk", false},        // nor the computer name
      {"4242", false},        // nor the PID
      {"esr192.0", false},    // no match across two columns
      {"firefox-esr ", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(TRowFilter(test.find).Matches(text), test.kept) << "'" << test.find << "'";
  }
  // A NUL could only match where two columns meet.
  EXPECT_FALSE(TRowFilter(std::string_view("41234\0", 6)).Matches(text));
}

// ---- marking changes

std::vector<std::pair<std::string, TRowMark>> Marks(const std::vector<TMarkedRow>& shown) {
  std::vector<std::pair<std::string, TRowMark>> marks;
  for (const TMarkedRow& row : shown) marks.emplace_back(row.Row.SubItems[4], row.Mark);
  return marks;
}

Cells Connection(std::string localPort, std::string state = "ESTABLISHED") {
  Cells c;
  c.localPort = std::move(localPort);
  c.state = std::move(state);
  return c;
}

TEST(RowChangesTest, AppearChangeDisappearAndGoAcrossRefreshes) {
  using enum TRowMark;
  // The first refresh is the baseline: nothing is new to the user.
  std::vector<TMarkedRow> shown = MarkChanges({},
                                              {MakeRow(Connection("1")), MakeRow(Connection("2")),
                                               MakeRow(Connection("3")), MakeRow(Connection("4"))},
                                              false);
  EXPECT_EQ(Marks(shown), (std::vector<std::pair<std::string, TRowMark>>{
                              {"1", None}, {"2", None}, {"3", None}, {"4", None}}));

  // 2 goes, 3 changes state, 5 appears; 2 is shown where it was.
  shown = MarkChanges(shown, {MakeRow(Connection("1")), MakeRow(Connection("3", "CLOSE_WAIT")),
                              MakeRow(Connection("4")), MakeRow(Connection("5"))});
  EXPECT_EQ(
      Marks(shown),
      (std::vector<std::pair<std::string, TRowMark>>{
          {"1", None}, {"2", Disappeared}, {"3", StateChanged}, {"4", None}, {"5", Appeared}}));
  EXPECT_EQ(shown[1].Row, MakeRow(Connection("2")));  // the row as it was last seen

  // Nothing changes: 2 is gone for good, the other marks last only one refresh. 1 goes first in
  // the list, so it is shown before every row.
  shown = MarkChanges(shown, {MakeRow(Connection("3", "CLOSE_WAIT")), MakeRow(Connection("4")),
                              MakeRow(Connection("5"))});
  EXPECT_EQ(Marks(shown), (std::vector<std::pair<std::string, TRowMark>>{
                              {"1", Disappeared}, {"3", None}, {"4", None}, {"5", None}}));

  // A connection that comes back after it was shown gone is new again.
  shown = MarkChanges(shown, {MakeRow(Connection("1")), MakeRow(Connection("3", "CLOSE_WAIT"))});
  EXPECT_EQ(Marks(shown),
            (std::vector<std::pair<std::string, TRowMark>>{
                {"1", Appeared}, {"3", None}, {"4", Disappeared}, {"5", Disappeared}}));
}

TEST(RowChangesTest, AConnectionIsThePidAndBothEnds) {
  Cells before = Connection("7");
  std::vector<TMarkedRow> shown = MarkChanges({}, {MakeRow(before)}, false);
  // Another process on the same ends (a PID reused, a socket passed on) is another connection;
  // a new location or name text is not.
  Cells otherPid = before;
  otherPid.pid = "101";
  Cells relabelled = before;
  relabelled.location = "elsewhere";
  relabelled.name = "renamed";
  shown = MarkChanges(shown, {MakeRow(relabelled), MakeRow(otherPid)});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Mark, TRowMark::None);
  EXPECT_EQ(shown[1].Mark, TRowMark::Appeared);
  for (std::string Cells::*field : {&Cells::local, &Cells::remote, &Cells::remotePort}) {
    Cells moved = before;
    moved.*field = "9";
    const auto marks =
        Marks(MarkChanges(MarkChanges({}, {MakeRow(before)}, false), {MakeRow(moved)}));
    EXPECT_EQ(marks, (std::vector<std::pair<std::string, TRowMark>>{{"7", TRowMark::Disappeared},
                                                                    {"7", TRowMark::Appeared}}));
  }
}

TEST(RowChangesTest, AMapOfKeysFindsRowsWithoutBuildingTheirKeys) {
  const Cells kept = Connection("7");
  std::unordered_map<std::string, int, TConnectionKeyHash, TConnectionKeyEqual> wanted;
  wanted.emplace(ConnectionKey(MakeRow(kept)), 1);

  // The same connection with other texts is found, and hashes as its key does.
  Cells relabelled = kept;
  relabelled.location = "elsewhere";
  relabelled.state = "CLOSE_WAIT";
  EXPECT_EQ(TConnectionKeyHash{}(MakeRow(relabelled)),
            TConnectionKeyHash{}(ConnectionKey(MakeRow(kept))));
  EXPECT_NE(wanted.find(MakeRow(relabelled)), wanted.end());

  // Others are not, including texts that would join to the same bytes without the separators.
  Cells shifted = kept;
  shifted.pid = "10";
  shifted.local = "010.0.0.1";
  Cells longer = kept;
  longer.remotePort = "4430";
  Cells shorter = kept;
  shorter.remotePort = "44";
  for (const Cells& other : {shifted, longer, shorter, Connection("8")}) {
    EXPECT_EQ(wanted.find(MakeRow(other)), wanted.end()) << other.pid << " " << other.remotePort;
    EXPECT_FALSE(TConnectionKeyEqual{}(MakeRow(other), ConnectionKey(MakeRow(kept))));
  }
}

// ---- JSON and CSV

std::vector<TConnectionRow> AwkwardRows() {
  Cells quotes;
  quotes.name = "say \"hi\", bye";
  quotes.path = "/tmp/line\nbreak\r\n,x";
  quotes.location = "广东省深圳市 电信";
  quotes.sent = 12345678901234ULL;
  quotes.received = 0;
  Cells formula;
  formula.name = "=cmd|' /C calc'!A0";
  formula.path = "+1";
  Cells plain;
  plain.server = "host.example";
  plain.sent = 5;
  plain.received = 6;
  return {MakeRow(quotes), MakeRow(formula), MakeRow(plain)};
}

TEST(RowExportTest, CsvReadsBackAsTheRowsWithABomAndTheCaptions) {
  const std::vector<TConnectionRow> rows = AwkwardRows();
  const TRowRefs refs = {&rows[0], &rows[1], &rows[2]};
  for (const bool withBytes : {false, true}) {
    const std::string csv = RowsAsCsv(refs, withBytes);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const auto records = testing::ParseCsv(csv.substr(3));
    ASSERT_EQ(records.size(), 4u);
    const std::vector<TRowColumn> columns = ExportColumns(withBytes);
    ASSERT_EQ(columns.size(), withBytes ? 14u : 12u);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      EXPECT_EQ(records[0][c], ColumnInfo(columns[c]).Caption);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(records[r + 1].size(), columns.size()) << r;
      for (std::size_t c = 0; c < kTextColumnCount; ++c) {
        std::string expected = RowText(rows[r], columns[c]);
        // A formula is written as text, so that a spreadsheet shows it rather than runs it.
        if (!expected.empty() && std::string_view("=+-@").find(expected[0]) != std::string::npos) {
          expected = "'" + expected;
        }
        EXPECT_EQ(records[r + 1][c], expected) << r << "," << c;
      }
    }
    if (withBytes) {
      EXPECT_EQ(records[1][12], "12345678901234");
      EXPECT_EQ(records[1][13], "0");
      EXPECT_EQ(records[2][12], "");  // no counts
      EXPECT_EQ(records[3][13], "6");
    }
  }
}

TEST(RowExportTest, JsonReadsBackAsTheRowsNamedByTheCaptions) {
  const std::vector<TConnectionRow> rows = AwkwardRows();
  const TRowRefs refs = {&rows[2], &rows[0]};  // the rows shown, in the order shown
  for (const bool withBytes : {false, true}) {
    const nlohmann::json parsed = nlohmann::json::parse(RowsAsJson(refs, withBytes));
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 2u);
    for (std::size_t r = 0; r < refs.size(); ++r) {
      const nlohmann::json& object = parsed[r];
      EXPECT_EQ(object.size(), withBytes ? 14u : 12u);
      for (std::size_t c = 0; c < kTextColumnCount; ++c) {
        const auto column = static_cast<TRowColumn>(c);
        EXPECT_EQ(object.at(std::string(ColumnInfo(column).Caption)).get<std::string>(),
                  RowText(*refs[r], column));
      }
    }
    if (withBytes) {
      EXPECT_EQ(parsed[0].at("已发送").get<std::uint64_t>(), 5u);
      EXPECT_EQ(parsed[1].at("已发送").get<std::uint64_t>(), 12345678901234ULL);
      EXPECT_EQ(parsed[1].at("已接收").get<std::uint64_t>(), 0u);
    }
  }
  const TConnectionRow noCounts = MakeRow(Cells{});
  EXPECT_TRUE(nlohmann::json::parse(RowsAsJson({&noCounts}, true))[0].at("已接收").is_null());
}

TEST(RowTextTest, ByteSizesReadAsPeopleReadThem) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1024 - 1, "1.0 MiB"},  // not "1024.0 KiB"
      {5ULL << 30, "5.0 GiB"},
      {~0ULL, "16.0 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ByteSizeText(bytes), text) << bytes;
}

}  // namespace
}  // namespace quorvex::connections
