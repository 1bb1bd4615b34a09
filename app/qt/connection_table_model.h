// The connection list's model. It keeps the rows of the latest refresh as values in table order
// (what the window's logic reads and selects by), and shows them marked against the refresh
// before, found by the find text and sorted by one column: the 13 columns of the list, then the
// two byte counts.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shown_rows.h"
#include "connections/connection_refresh.h"
#include "connections/row_changes.h"
#include "connections/row_columns.h"
#include "connections/row_sort.h"

namespace quorvex::app {

inline constexpr int kBytesSentColumn = 13;
inline constexpr int kBytesReceivedColumn = 14;
inline constexpr int kModelColumnCount = 15;

// The row field a column of the model shows; nothing for the list's unnamed last column.
std::optional<connections::TRowColumn> RowColumnOfSection(int section);

// Background colours of the marks, mixed from the palette's base colour so that the palette's
// text stays readable on them in light and dark palettes alike.
struct TMarkColours {
  QColor Appeared;
  QColor StateChanged;
  QColor Disappeared;
};

class TConnectionTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TConnectionTableModel(QObject* parent = nullptr);

  // A refresh's rows: marked against the refresh before (when marking is on and there was one),
  // then filtered and sorted, in one reset.
  void SetRows(std::vector<connections::TConnectionRow>&& rows);
  // The refresh's rows in table order.
  const std::vector<connections::TConnectionRow>& Rows() const noexcept { return shown_.Rows(); }
  // The model row that shows Rows()[index]; -1 when the find text hides it.
  int ModelRowOf(std::size_t index) const;
  // The row shown at a model row, and its mark.
  const connections::TConnectionRow& ShownRow(int modelRow) const;
  connections::TRowMark ShownMark(int modelRow) const;
  // Rows shown, of all rows the list holds (gone connections still shown included).
  int ShownCount() const noexcept { return static_cast<int>(shown_.ShownCount()); }
  int TotalCount() const noexcept { return static_cast<int>(shown_.TotalCount()); }
  // Each row the list holds (below TotalCount()), shown by the find text or not.
  const connections::TConnectionRow& HeldRow(int index) const {
    return shown_.HeldRow(static_cast<std::size_t>(index));
  }

  // Sort by a column (nothing: table order).
  void SetSort(std::optional<connections::TRowColumn> column, connections::TSortOrder order);
  void SetFindText(const QString& text);
  // Marking off shows the rows unmarked, and the next refresh after it is turned on again is
  // the new baseline.
  void SetMarking(bool on);
  bool Marking() const noexcept { return shown_.Marking(); }
  // The next refresh marks nothing and is compared with the one after it.
  void ResetBaseline() { shown_.ResetBaseline(); }
  void SetMarkColours(const TMarkColours& colours);
  // The remote-server cells from `hostName` (dotted address -> name, "" while unknown); an empty
  // function empties them again. Call RefreshHostNames when more names are known.
  void SetHostNames(std::function<std::string(const std::string&)> hostName);
  void RefreshHostNames();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The rows shown changed (a refresh, the find text, the sort).
  void ShownRowsChanged();

 private:
  // A change of the remote-server cells, in a reset when it moves rows, else as changed cells.
  void ChangeHostNames(const std::function<void()>& change);
  void AllCellsChanged(int role);

  TShownRows shown_;
  TMarkColours colours_;
};

}  // namespace quorvex::app
