// The connection list's model: the rows of the latest refresh as values, 13 read-only columns.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "connections/connection_refresh.h"

namespace quorvex::app {

class TConnectionTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TConnectionTableModel(QObject* parent = nullptr);

  // Replaces every row in one reset, so attached views redraw once and lose their selection.
  void SetRows(std::vector<connections::TConnectionRow>&& rows);
  const std::vector<connections::TConnectionRow>& Rows() const noexcept { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<connections::TConnectionRow> rows_;
};

}  // namespace quorvex::app
