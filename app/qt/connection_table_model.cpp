// The connection list's model over TConnectionRow values.
#include "app/qt/connection_table_model.h"

#include "app/list_columns.h"

namespace quorvex::app {

TConnectionTableModel::TConnectionTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TConnectionTableModel::SetRows(std::vector<connections::TConnectionRow>&& rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int TConnectionTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TConnectionTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ListColumns.size());
}

QVariant TConnectionTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
  const std::string& text = CellText(rows_[static_cast<std::size_t>(index.row())],
                                     static_cast<std::size_t>(index.column()));
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TConnectionTableModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(ListColumns.size())) {
    return {};
  }
  const std::string_view caption = ListColumns[static_cast<std::size_t>(section)].Caption;
  return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

Qt::ItemFlags TConnectionTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace quorvex::app
