// The connection list's model over TConnectionRow values.
#include "app/qt/connection_table_model.h"

#include <memory>
#include <numeric>

#include "app/list_columns.h"
#include "platform/text_collation.h"

namespace quorvex::app {

using connections::TConnectionRow;
using connections::TMarkedRow;
using connections::TRowColumn;
using connections::TRowMark;

namespace {

constexpr std::size_t kRemoteServer = 5;
constexpr std::size_t kRemoteAddress = 6;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::optional<TRowColumn> RowColumnOfSection(int section) {
  if (section >= 0 && section < static_cast<int>(connections::kTextColumnCount)) {
    return static_cast<TRowColumn>(section);
  }
  if (section == kBytesSentColumn) return TRowColumn::BytesSent;
  if (section == kBytesReceivedColumn) return TRowColumn::BytesReceived;
  return std::nullopt;
}

TConnectionTableModel::TConnectionTableModel(QObject* parent) : QAbstractTableModel(parent) {
  const auto collation = std::make_shared<platform::TextCollation>();
  collationKey_ = [collation](std::string_view text) { return collation->SortKey(text); };
}

void TConnectionTableModel::SetRows(std::vector<TConnectionRow>&& rows) {
  beginResetModel();
  rows_ = std::move(rows);
  std::vector<TConnectionRow> current = rows_;
  const bool baseline = marking_ && hadRefresh_ && !baselinePending_;
  display_ = connections::MarkChanges(display_, std::move(current), baseline);
  hadRefresh_ = true;
  baselinePending_ = false;
  // Gone rows are only in display_; the refresh's rows keep their order among the others.
  displayOfRow_.assign(rows_.size(), 0);
  for (std::size_t d = 0, r = 0; d < display_.size(); ++d) {
    if (display_[d].Mark != TRowMark::Disappeared) displayOfRow_[r++] = d;
  }
  FillHostNames();
  searchTexts_.clear();
  searchTexts_.reserve(display_.size());
  for (const TMarkedRow& row : display_)
    searchTexts_.push_back(connections::RowSearchText(row.Row));
  Arrange(true);
  endResetModel();
  emit ShownRowsChanged();
}

void TConnectionTableModel::Arrange(bool resort) {
  if (resort) {
    sorted_.resize(display_.size());
    std::iota(sorted_.begin(), sorted_.end(), std::size_t{0});
    if (sortColumn_) {
      sorted_ = connections::SortedRowOrder(
          display_.size(),
          [this](std::size_t d) -> const TConnectionRow& { return display_[d].Row; }, *sortColumn_,
          sortOrder_, collationKey_);
    }
  }
  shown_.clear();
  modelRowOfDisplay_.assign(display_.size(), -1);
  for (const std::size_t d : sorted_) {
    if (!filter_.Matches(searchTexts_[d])) continue;
    modelRowOfDisplay_[d] = static_cast<int>(shown_.size());
    shown_.push_back(d);
  }
}

int TConnectionTableModel::ModelRowOf(std::size_t index) const {
  if (index >= displayOfRow_.size()) return -1;
  return modelRowOfDisplay_[displayOfRow_[index]];
}

const TConnectionRow& TConnectionTableModel::ShownRow(int modelRow) const {
  return display_.at(shown_.at(static_cast<std::size_t>(modelRow))).Row;
}

TRowMark TConnectionTableModel::ShownMark(int modelRow) const {
  return display_.at(shown_.at(static_cast<std::size_t>(modelRow))).Mark;
}

void TConnectionTableModel::SetSort(std::optional<TRowColumn> column,
                                    connections::TSortOrder order) {
  beginResetModel();
  sortColumn_ = column;
  sortOrder_ = order;
  Arrange(true);
  endResetModel();
  emit ShownRowsChanged();
}

void TConnectionTableModel::SetFindText(const QString& text) {
  beginResetModel();
  filter_ = connections::TRowFilter(text.toStdString());
  Arrange(false);
  endResetModel();
  emit ShownRowsChanged();
}

void TConnectionTableModel::SetMarking(bool on) {
  if (on == marking_) return;
  marking_ = on;
  if (on) baselinePending_ = true;
  if (!display_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  }
}

void TConnectionTableModel::SetMarkColours(const TMarkColours& colours) {
  colours_ = colours;
  if (!display_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  }
}

void TConnectionTableModel::SetHostNames(std::function<std::string(const std::string&)> hostName) {
  hostName_ = std::move(hostName);
  RefreshHostNames();
}

void TConnectionTableModel::FillHostNames() {
  for (TMarkedRow& row : display_) {
    row.Row.SubItems[kRemoteServer] =
        hostName_ ? hostName_(row.Row.SubItems[kRemoteAddress]) : std::string();
  }
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    rows_[r].SubItems[kRemoteServer] = display_[displayOfRow_[r]].Row.SubItems[kRemoteServer];
  }
}

void TConnectionTableModel::RefreshHostNames() {
  if (display_.empty()) return;
  FillHostNames();
  // The names are searched and may be sorted by: with either in force the rows move.
  if (!filter_.Empty() || sortColumn_ == TRowColumn::RemoteServer) {
    beginResetModel();
    for (std::size_t d = 0; d < display_.size(); ++d) {
      searchTexts_[d] = connections::RowSearchText(display_[d].Row);
    }
    Arrange(true);
    endResetModel();
    emit ShownRowsChanged();
    return;
  }
  for (std::size_t d = 0; d < display_.size(); ++d) {
    searchTexts_[d] = connections::RowSearchText(display_[d].Row);
  }
  if (!shown_.empty()) {
    const int column = static_cast<int>(kRemoteServer) + 1;
    emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
  }
}

int TConnectionTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TConnectionTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kModelColumnCount;
}

QVariant TConnectionTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const TMarkedRow& row = display_[shown_[static_cast<std::size_t>(index.row())]];
  if (role == Qt::DisplayRole) {
    const std::optional<TRowColumn> column = RowColumnOfSection(index.column());
    return column ? FromUtf8(connections::RowDisplayText(row.Row, *column)) : QString();
  }
  if (role == Qt::BackgroundRole && marking_) {
    switch (row.Mark) {
      case TRowMark::Appeared:
        return colours_.Appeared;
      case TRowMark::StateChanged:
        return colours_.StateChanged;
      case TRowMark::Disappeared:
        return colours_.Disappeared;
      case TRowMark::None:
        break;
    }
  }
  if (role == Qt::TextAlignmentRole &&
      (index.column() == kBytesSentColumn || index.column() == kBytesReceivedColumn)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant TConnectionTableModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kModelColumnCount) {
    return {};
  }
  if (section < static_cast<int>(ListColumns.size())) {
    const std::string_view caption = ListColumns[static_cast<std::size_t>(section)].Caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  }
  const std::string_view caption = connections::ColumnInfo(*RowColumnOfSection(section)).Caption;
  return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

Qt::ItemFlags TConnectionTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace quorvex::app
