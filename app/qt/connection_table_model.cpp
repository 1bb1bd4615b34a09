// The connection list's model over TConnectionRow values.
#include "app/qt/connection_table_model.h"

#include <memory>
#include <stdexcept>

#include "app/list_columns.h"
#include "platform/text_collation.h"

namespace quorvex::app {

using connections::TConnectionRow;
using connections::TRowColumn;
using connections::TRowMark;

namespace {

// The remote server's name is sub-item 5 of a row, which sits in model column 6 (sub-item c - 1
// shows in column c), the column ChangeHostNames repaints.
constexpr std::size_t kRemoteServer = 5;

// Passes the length explicitly, so the whole std::string is converted, embedded NUL bytes
// included, without a scan for a terminator.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Sections below kTextColumnCount share their number with TRowColumn, and the two byte-count
// sections map by their constants. Any other section yields nullopt, and data then shows an empty
// string for it.
std::optional<TRowColumn> RowColumnOfSection(int section) {
  if (section >= 0 && section < static_cast<int>(connections::kTextColumnCount)) {
    return static_cast<TRowColumn>(section);
  }
  if (section == kBytesSentColumn) return TRowColumn::BytesSent;
  if (section == kBytesReceivedColumn) return TRowColumn::BytesReceived;
  return std::nullopt;
}

namespace {

// The collation is held by a shared pointer, so every copy of the returned key function uses one
// collation object, and that object lives as long as any copy.
connections::TCollationKey UserCollation() {
  const auto collation = std::make_shared<platform::TextCollation>();
  return [collation](std::string_view text) { return collation->SortKey(text); };
}

}  // namespace

TConnectionTableModel::TConnectionTableModel(QObject* parent)
    : QAbstractTableModel(parent), shown_(UserCollation()) {}

// The reset brackets the change so views drop their cached indexes. ShownRowsChanged fires only
// after endResetModel, once the new rows are visible.
void TConnectionTableModel::SetRows(std::vector<TConnectionRow>&& rows) {
  beginResetModel();
  shown_.SetRows(std::move(rows));
  endResetModel();
  emit ShownRowsChanged();
}

// Gives -1 when row `index` is not among the shown rows.
int TConnectionTableModel::ModelRowOf(std::size_t index) const {
  const std::optional<std::size_t> shown = shown_.ShownIndexOf(index);
  return shown ? static_cast<int>(*shown) : -1;
}

// A negative row is refused here: cast to size_t, -1 would become the largest index instead.
const TConnectionRow& TConnectionTableModel::ShownRow(int modelRow) const {
  if (modelRow < 0) throw std::out_of_range("no such row in the list");
  return shown_.ShownRow(static_cast<std::size_t>(modelRow));
}

TRowMark TConnectionTableModel::ShownMark(int modelRow) const {
  if (modelRow < 0) throw std::out_of_range("no such row in the list");
  return shown_.ShownMark(static_cast<std::size_t>(modelRow));
}

void TConnectionTableModel::SetSort(std::optional<TRowColumn> column,
                                    connections::TSortOrder order) {
  beginResetModel();
  shown_.SetSort(column, order);
  endResetModel();
  emit ShownRowsChanged();
}

void TConnectionTableModel::SetFindText(const QString& text) {
  beginResetModel();
  shown_.SetFindText(text.toStdString());
  endResetModel();
  emit ShownRowsChanged();
}

// Skipped on an empty list, where rowCount() - 1 is -1 and would name no cell.
void TConnectionTableModel::AllCellsChanged(int role) {
  if (shown_.ShownCount() > 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {role});
  }
}

// Returns early when nothing changes, so views are not told to repaint every cell for no reason.
void TConnectionTableModel::SetMarking(bool on) {
  if (on == shown_.Marking()) return;
  shown_.SetMarking(on);
  AllCellsChanged(Qt::BackgroundRole);
}

void TConnectionTableModel::SetMarkColours(const TMarkColours& colours) {
  colours_ = colours;
  AllCellsChanged(Qt::BackgroundRole);
}

// On the in-place path, only model column 6 is signalled, for every shown row.
void TConnectionTableModel::ChangeHostNames(const std::function<void()>& change) {
  // The rows move only when the names are searched or sorted by; else only their cells change.
  if (shown_.HostNamesMoveRows()) {
    beginResetModel();
    change();
    endResetModel();
    emit ShownRowsChanged();
    return;
  }
  change();
  if (shown_.ShownCount() > 0) {
    const int column = static_cast<int>(kRemoteServer) + 1;
    emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
  }
}

// The lambda captures hostName by reference, which holds because ChangeHostNames calls it before
// returning.
void TConnectionTableModel::SetHostNames(std::function<std::string(const std::string&)> hostName) {
  ChangeHostNames([&] { shown_.SetHostNames(std::move(hostName)); });
}

void TConnectionTableModel::RefreshHostNames() {
  ChangeHostNames([this] { shown_.RefreshHostNames(); });
}

// A flat table: any valid parent has no rows beneath it.
int TConnectionTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ShownCount();
}

int TConnectionTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kModelColumnCount;
}

QVariant TConnectionTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const auto shown = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole) {
    const std::optional<TRowColumn> column = RowColumnOfSection(index.column());
    return column ? FromUtf8(connections::RowDisplayText(shown_.ShownRow(shown), *column))
                  : QString();
  }
  // Background colours apply only while marking is on. TRowMark::None falls through to an empty
  // value, leaving the view's default background.
  if (role == Qt::BackgroundRole && shown_.Marking()) {
    switch (shown_.ShownMark(shown)) {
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
  // Sections past ListColumns take their captions from ColumnInfo of their byte-count column.
  if (section < static_cast<int>(ListColumns.size())) {
    const std::string_view caption = ListColumns[static_cast<std::size_t>(section)].Caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  }
  const std::string_view caption = connections::ColumnInfo(*RowColumnOfSection(section)).Caption;
  return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

Qt::ItemFlags TConnectionTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Each valid cell can be selected but not edited, and ItemNeverHasChildren lets views skip
  // asking for child rows.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace quorvex::app
