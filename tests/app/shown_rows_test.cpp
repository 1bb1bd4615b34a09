// The list's rows without a window: what each window shows at each row number after refreshes,
// finds and sorts, and how a table row is found among them. The windows select, read and end
// processes by these mappings, so a wrong one acts on the wrong process.
#include "app/shown_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quorvex::app {
namespace {

using connections::TConnectionRow;
using connections::TRowColumn;
using connections::TRowMark;
using connections::TSortOrder;

TConnectionRow Row(const std::string& pid, const std::string& name, const std::string& remote,
                   const std::string& state = "ESTABLISHED") {
  TConnectionRow row;
  row.Caption = pid;
  row.SubItems = {name,  "TCP", "HOST", "10.0.0.1",        "5000", "", remote,
                  "443", state, "",     "C:\\bin\\" + name};
  return row;
}

// What the list shows, row by row: "PID remote mark".
std::vector<std::string> Shown(const TShownRows& rows) {
  static const std::map<TRowMark, std::string> marks{{TRowMark::None, ""},
                                                     {TRowMark::Appeared, " new"},
                                                     {TRowMark::StateChanged, " changed"},
                                                     {TRowMark::Disappeared, " gone"}};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < rows.ShownCount(); ++i) {
    lines.push_back(rows.ShownRow(i).Caption + " " + rows.ShownRow(i).SubItems[6] +
                    marks.at(rows.ShownMark(i)));
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(ShownRowsTest, MarksAcrossRefreshesAndMapsTableRowsPastGoneOnes) {
  TShownRows rows;
  rows.SetRows(
      {Row("1", "a.exe", "9.9.9.1"), Row("2", "b.exe", "9.9.9.2"), Row("3", "c.exe", "9.9.9.3")});
  EXPECT_EQ(Shown(rows), (Lines{"1 9.9.9.1", "2 9.9.9.2", "3 9.9.9.3"}));  // the baseline

  // 2 goes, 3 changes state, 4 comes.
  rows.SetRows({Row("1", "a.exe", "9.9.9.1"), Row("3", "c.exe", "9.9.9.3", "CLOSE_WAIT"),
                Row("4", "d.exe", "9.9.9.4")});
  EXPECT_EQ(Shown(rows),
            (Lines{"1 9.9.9.1", "2 9.9.9.2 gone", "3 9.9.9.3 changed", "4 9.9.9.4 new"}));
  // The window's logic reads table rows; the gone one is not among them.
  ASSERT_EQ(rows.Rows().size(), 3u);
  EXPECT_EQ(rows.ShownIndexOf(0), 0u);
  EXPECT_EQ(rows.ShownIndexOf(1), 2u);
  EXPECT_EQ(rows.ShownIndexOf(2), 3u);
  EXPECT_EQ(rows.ShownIndexOf(3), std::nullopt);

  // One more refresh: the gone row is dropped, the marks end.
  rows.SetRows({Row("1", "a.exe", "9.9.9.1"), Row("3", "c.exe", "9.9.9.3", "CLOSE_WAIT"),
                Row("4", "d.exe", "9.9.9.4")});
  EXPECT_EQ(Shown(rows), (Lines{"1 9.9.9.1", "3 9.9.9.3", "4 9.9.9.4"}));

  // After the user changed which rows the list holds, nothing is compared.
  rows.ResetBaseline();
  rows.SetRows({Row("5", "e.exe", "9.9.9.5")});
  EXPECT_EQ(Shown(rows), (Lines{"5 9.9.9.5"}));
}

TEST(ShownRowsTest, FindAndSortTogetherKeepTheMappingOfEveryTableRow) {
  TShownRows rows;
  rows.SetRows({Row("30", "Chrome.exe", "9.9.9.30"), Row("4", "svchost.exe", "9.9.9.4"),
                Row("200", "chrome.exe", "9.9.9.200"), Row("7", "other.exe", "9.9.9.7")});
  rows.SetFindText("CHROME");  // case-insensitive
  EXPECT_EQ(Shown(rows), (Lines{"30 9.9.9.30", "200 9.9.9.200"}));
  EXPECT_EQ(rows.TotalCount(), 4u);

  rows.SetSort(TRowColumn::Pid, TSortOrder::Descending);  // numbers, not texts
  EXPECT_EQ(Shown(rows), (Lines{"200 9.9.9.200", "30 9.9.9.30"}));
  const std::vector<std::optional<std::size_t>> expected{1u, std::nullopt, 0u, std::nullopt};
  for (std::size_t table = 0; table < expected.size(); ++table) {
    EXPECT_EQ(rows.ShownIndexOf(table), expected[table]) << "table row " << table;
  }

  rows.SetFindText("");
  rows.SetSort(TRowColumn::RemoteAddress, TSortOrder::Ascending);  // by the address's value
  EXPECT_EQ(Shown(rows), (Lines{"4 9.9.9.4", "7 9.9.9.7", "30 9.9.9.30", "200 9.9.9.200"}));
  rows.SetSort(std::nullopt, TSortOrder::Ascending);  // the table's order again
  EXPECT_EQ(Shown(rows), (Lines{"30 9.9.9.30", "4 9.9.9.4", "200 9.9.9.200", "7 9.9.9.7"}));

  // A refresh keeps the find text and the sort.
  rows.SetFindText("svchost");
  rows.SetRows({Row("4", "svchost.exe", "9.9.9.4"), Row("8", "svchost.exe", "9.9.9.8"),
                Row("9", "x.exe", "9.9.9.9")});
  EXPECT_EQ(Shown(rows), (Lines{"4 9.9.9.4", "8 9.9.9.8 new"}));
}

TEST(ShownRowsTest, HostNamesFillTheServerColumnAndMoveRowsOnlyWhenFoundOrSortedByIt) {
  TShownRows rows;
  rows.SetRows({Row("1", "a.exe", "9.9.9.1"), Row("2", "b.exe", "9.9.9.2")});
  std::map<std::string, std::string> known{{"9.9.9.2", "alpha.example"}};
  rows.SetHostNames([&known](const std::string& address) {
    const auto it = known.find(address);
    return it == known.end() ? std::string() : it->second;
  });
  EXPECT_EQ(rows.Rows()[1].SubItems[5], "alpha.example");
  EXPECT_EQ(rows.ShownRow(1).SubItems[5], "alpha.example");
  EXPECT_FALSE(rows.RefreshHostNames());  // the order does not depend on the names

  rows.SetSort(TRowColumn::RemoteServer, TSortOrder::Ascending);  // empty cells last
  EXPECT_EQ(Shown(rows), (Lines{"2 9.9.9.2", "1 9.9.9.1"}));
  known["9.9.9.1"] = "aaa.example";
  EXPECT_TRUE(rows.RefreshHostNames());
  EXPECT_EQ(Shown(rows), (Lines{"1 9.9.9.1", "2 9.9.9.2"}));

  rows.SetSort(std::nullopt, TSortOrder::Ascending);
  rows.SetFindText("aaa.example");
  EXPECT_EQ(Shown(rows), (Lines{"1 9.9.9.1"}));
  rows.SetHostNames(nullptr);
  EXPECT_EQ(rows.ShownCount(), 0u);
  EXPECT_EQ(rows.Rows()[0].SubItems[5], "");
}

}  // namespace
}  // namespace quorvex::app
