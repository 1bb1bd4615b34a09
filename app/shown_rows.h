// The rows a window's list shows, without any widget: the rows of the latest refresh in table
// order (what the window's logic reads and selects by), marked against the refresh before, found
// by the find text and sorted by one column. Both windows' lists ask it for row n of what is
// shown, so nothing is copied into a control.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connections/connection_refresh.h"
#include "connections/row_changes.h"
#include "connections/row_columns.h"
#include "connections/row_filter.h"
#include "connections/row_sort.h"

namespace quorvex::app {

class TShownRows {
 public:
  // `collationKey` orders the text columns (the user's collation); empty: byte order.
  explicit TShownRows(connections::TCollationKey collationKey = nullptr);

  // A refresh's rows: marked against the refresh before (when marking is on and there was one),
  // then filtered and sorted.
  void SetRows(std::vector<connections::TConnectionRow>&& rows);
  const std::vector<connections::TConnectionRow>& Rows() const noexcept { return rows_; }
  // The shown row of Rows()[index]; nothing when the find text hides it.
  std::optional<std::size_t> ShownIndexOf(std::size_t index) const;
  const connections::TConnectionRow& ShownRow(std::size_t shown) const;
  connections::TRowMark ShownMark(std::size_t shown) const;
  std::size_t ShownCount() const noexcept { return shown_.size(); }
  // Rows the list holds, gone connections still shown included, in table order with the gone
  // ones where they were; whether the find text shows them or not.
  std::size_t TotalCount() const noexcept { return display_.size(); }
  const connections::TConnectionRow& HeldRow(std::size_t index) const {
    return display_.at(index).Row;
  }

  // Sort by a column (nothing: table order).
  void SetSort(std::optional<connections::TRowColumn> column, connections::TSortOrder order);
  // The find text (UTF-8); empty shows every row.
  void SetFindText(const std::string& text);
  // Marking off shows the rows unmarked; the next refresh after it is turned on again is the new
  // baseline.
  void SetMarking(bool on);
  bool Marking() const noexcept { return marking_; }
  // The next refresh marks nothing and is compared with the one after it.
  void ResetBaseline() noexcept { baselinePending_ = true; }
  // The remote-server cells from `hostName` (dotted address -> name, "" while unknown); an empty
  // function empties them again.
  void SetHostNames(std::function<std::string(const std::string&)> hostName);
  // Fills the names known by now. True when the rows shown or their order changed with them.
  bool RefreshHostNames();
  // Whether new names can change which rows are shown or their order: a find text is in force,
  // or the list is sorted by the names. RefreshHostNames returns this.
  bool HostNamesMoveRows() const noexcept;

 private:
  void FillHostNames();
  void BuildSearchTexts();
  void Arrange(bool resort);

  connections::TCollationKey collationKey_;
  std::vector<connections::TConnectionRow> rows_;
  std::vector<connections::TMarkedRow> display_;
  std::vector<std::size_t> displayOfRow_;       // rows_ index -> display_ index
  std::vector<std::string> searchTexts_;        // per display_ row
  std::vector<std::size_t> sorted_;             // display_ indices in the sorted order
  std::vector<std::size_t> shown_;              // shown row -> display_ index
  std::vector<std::ptrdiff_t> shownOfDisplay_;  // display_ index -> shown row or -1
  bool hadRefresh_ = false;
  bool marking_ = true;
  bool baselinePending_ = false;
  std::optional<connections::TRowColumn> sortColumn_;
  connections::TSortOrder sortOrder_ = connections::TSortOrder::Ascending;
  connections::TRowFilter filter_{""};
  std::function<std::string(const std::string&)> hostName_;
};

}  // namespace quorvex::app
