// The arrangement of a window list's rows.
#include "app/shown_rows.h"

#include <numeric>
#include <utility>

namespace quorvex::app {

using connections::TConnectionRow;
using connections::TMarkedRow;
using connections::TRowMark;

namespace {

// Indexes into SubItems: the looked-up name is written into the server column, keyed by the text
// in the address column.
constexpr std::size_t kRemoteServer = 5;
constexpr std::size_t kRemoteAddress = 6;

}  // namespace

// A null collation key becomes one that returns the text unchanged, so sorting always has a key to
// call.
TShownRows::TShownRows(connections::TCollationKey collationKey)
    : collationKey_(collationKey ? std::move(collationKey)
                                 : [](std::string_view text) { return std::string(text); }) {}

void TShownRows::SetRows(std::vector<TConnectionRow>&& rows) {
  rows_ = std::move(rows);
  // Changes are marked against the previous display only with marking on, a refresh before, and no
  // baseline pending; the first refresh after SetMarking(true) just sets the baseline.
  const bool baseline = marking_ && hadRefresh_ && !baselinePending_;
  display_ = connections::MarkChanges(display_, rows_, baseline);
  hadRefresh_ = true;
  baselinePending_ = false;
  // Gone rows are only in display_; the refresh's rows keep their order among the others.
  displayOfRow_.assign(rows_.size(), 0);
  // Disappeared rows sit among the refresh's rows in display_; for marks [kept, Disappeared, new],
  // rows 0 and 1 map to display 0 and 2.
  for (std::size_t d = 0, r = 0; d < display_.size() && r < rows_.size(); ++d) {
    if (display_[d].Mark != TRowMark::Disappeared) displayOfRow_[r++] = d;
  }
  FillHostNames();
  // The display changed, so the search texts are stale; BuildSearchTexts rebuilds them only when a
  // find text needs them.
  searchTexts_.clear();
  Arrange(true);
}

void TShownRows::BuildSearchTexts() {
  // A matching size is taken as current, which holds because every change to display_ clears the
  // texts first.
  if (searchTexts_.size() == display_.size()) return;
  searchTexts_.clear();
  searchTexts_.reserve(display_.size());
  for (const TMarkedRow& row : display_)
    searchTexts_.push_back(connections::RowSearchText(row.Row));
}

void TShownRows::Arrange(bool resort) {
  // A find text change passes false: the sorted order stays and only the filter is applied again.
  if (resort) {
    if (sortColumn_) {
      sorted_ = connections::SortedRowOrder(
          display_.size(),
          [this](std::size_t d) -> const TConnectionRow& { return display_[d].Row; }, *sortColumn_,
          sortOrder_, collationKey_);
    } else {
      sorted_.resize(display_.size());
      std::iota(sorted_.begin(), sorted_.end(), std::size_t{0});
    }
  }
  shown_.clear();
  // -1 marks display rows the filter hides; ShownIndexOf reports those as absent.
  shownOfDisplay_.assign(display_.size(), -1);
  // The folded texts are made only while a find text is in force: most refreshes have none.
  if (!filter_.Empty()) BuildSearchTexts();
  for (const std::size_t d : sorted_) {
    if (!filter_.Empty() && !filter_.Matches(searchTexts_[d])) continue;
    shownOfDisplay_[d] = static_cast<std::ptrdiff_t>(shown_.size());
    shown_.push_back(d);
  }
}

std::optional<std::size_t> TShownRows::ShownIndexOf(std::size_t index) const {
  if (index >= displayOfRow_.size()) return std::nullopt;
  const std::ptrdiff_t shown = shownOfDisplay_[displayOfRow_[index]];
  if (shown < 0) return std::nullopt;
  return static_cast<std::size_t>(shown);
}

const TConnectionRow& TShownRows::ShownRow(std::size_t shown) const {
  return display_.at(shown_.at(shown)).Row;
}

TRowMark TShownRows::ShownMark(std::size_t shown) const {
  return display_.at(shown_.at(shown)).Mark;
}

void TShownRows::SetSort(std::optional<connections::TRowColumn> column,
                         connections::TSortOrder order) {
  sortColumn_ = column;
  sortOrder_ = order;
  Arrange(true);
}

void TShownRows::SetFindText(const std::string& text) {
  filter_ = connections::TRowFilter(text);
  Arrange(false);
}

void TShownRows::SetMarking(bool on) {
  if (on == marking_) return;
  marking_ = on;
  if (on) baselinePending_ = true;
}

void TShownRows::SetHostNames(std::function<std::string(const std::string&)> hostName) {
  hostName_ = std::move(hostName);
  RefreshHostNames();
}

void TShownRows::FillHostNames() {
  for (TMarkedRow& row : display_) {
    row.Row.SubItems[kRemoteServer] =
        hostName_ ? hostName_(row.Row.SubItems[kRemoteAddress]) : std::string();
  }
  // Copies the names back so the refresh's rows carry the same server text as the display.
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    rows_[r].SubItems[kRemoteServer] = display_[displayOfRow_[r]].Row.SubItems[kRemoteServer];
  }
}

bool TShownRows::RefreshHostNames() {
  if (display_.empty()) return false;
  FillHostNames();
  searchTexts_.clear();
  // Rows can move only when names feed the filter or the sort is on the server column; otherwise
  // the order stays and false reports that nothing was rearranged.
  if (HostNamesMoveRows()) {
    Arrange(true);
    return true;
  }
  return false;
}

bool TShownRows::HostNamesMoveRows() const noexcept {
  // The names are searched and may be sorted by.
  return !display_.empty() &&
         (!filter_.Empty() || sortColumn_ == connections::TRowColumn::RemoteServer);
}

}  // namespace quorvex::app
