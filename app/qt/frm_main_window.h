// FrmMain in Qt Widgets: the controls of the main window, with their object names, captions and
// initial states, implementing IFrmMainView and forwarding every event to
// TFrmMain's handlers.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QModelIndex>
#include <array>
#include <memory>
#include <vector>

#include "app/frm_main_view.h"
#include "app/qt/text_width_cache.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;

namespace quorvex::net {
class THostNameResolver;
class TReverseLookup;
}  // namespace quorvex::net

namespace quorvex::app {

class IDesktopLauncher;
class TConnectionTableModel;
class TElidedLabel;
class TFrmMain;

class TFrmMainWindow : public QMainWindow, public IFrmMainView {
  Q_OBJECT
 public:
  explicit TFrmMainWindow(IDesktopLauncher& launcher, QWidget* parent = nullptr);
  ~TFrmMainWindow() override;

  // Binds the controls' events to the handlers of `form`, which must outlive the window's use.
  void Bind(TFrmMain& form);
  // Centres the window in the work area of its screen and shows it.
  void ShowCentred();
  // A request to end the program: closes the window, shown or not yet shown, and every box or
  // menu open over it, so the program leaves its event loop through the normal path.
  void EndProgram();

  TConnectionTableModel& Model() noexcept { return *model_; }
  QTableView& List() noexcept { return *list_; }
  // Fits the automatic columns to the widest text among their cells, never narrower than their
  // captions; columns the user has resized keep the user's width.
  void FitAutoColumns();
  // Brings the window to the front, restoring it when minimised (a second start asks for this).
  void BringToFront();

  // The selected rows as tab-separated text, the captions of the shown columns first.
  QString SelectedRowsText() const;
  // Writes the rows shown to `path`, as JSON when `json`, else as CSV; replaces the file only
  // when it is written in full. False, with `error` set, when it cannot.
  bool ExportShownRows(const QString& path, bool json, QString* error) const;
  // Shows or hides an optional column (a byte count) and remembers the choice.
  void SetColumnShown(int section, bool shown);
  // Turns the reverse lookup of the remote servers on or off and remembers the choice.
  void SetResolveHostNames(bool on);
  // The resolver the next SetResolveHostNames(true) uses (the system's by default).
  void UseHostNameResolver(std::shared_ptr<net::THostNameResolver> resolver);

  void SetCaption(const std::string& text) override;
  std::string EditSoftVerText() const override;
  void SetStatusPanelText(int panel, const std::string& text) override;
  bool CheckBoxRemoteChecked() const override;
  bool CheckBox1Checked() const override;
  void SetTimer1Enabled(bool enabled) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ClearRows() override;
  void AddRow(connections::TConnectionRow&& row) override;
  std::size_t RowCount() const override;
  const connections::TConnectionRow& Row(std::size_t index) const override;
  bool RowSelected(std::size_t index) const override;
  bool WantByteCounts() const override;
  void ProcessMessages() override;
  void SetEmptyListHint(const std::string& text) override;
  void ShowError(const std::string& message) override;
  bool Confirm(const std::string& question) override;
  void PostToWindowThread(std::function<void()> task) override;
  void OpenUrl(const std::string& url) override;
  void RevealFile(const std::string& path) override;
  void Close() override;
  void ShowForm() override { ShowCentred(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int CellPadding() const;
  void OnSectionClicked(int section);
  void ShowHeaderMenu(const QPoint& pos);
  void CopyCell();
  void ExportList();
  void UpdateMarkColours();
  void UpdateFindStatus();
  // The model rows selected, in their order.
  std::vector<int> SelectedModelRows() const;
  std::vector<int> ShownSections() const;
  // An information box over the window: something the user asked for could not be done.
  void ShowNotice(const QString& text);
  // The width a column's caption needs in the header.
  int CaptionWidth(int column) const;
  // The commands that need a row are enabled only with one (and "定位文件路径" with a path).
  void UpdateCommandStates();
  void MoveToRow(int row);
  // Replaces the model's rows, keeping the selection, the current row and the scroll position
  // on the same connections where they are still listed.
  void ReplaceRowsKeepingPlace(std::vector<connections::TConnectionRow>&& rows);
  // Shows the empty-list hint over the middle of an empty list, and only there.
  void PlaceEmptyHint();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The rows the window's logic sees: during an update, those being built.
  const std::vector<connections::TConnectionRow>& CurrentRows() const;

  IDesktopLauncher& launcher_;
  TFrmMain* form_ = nullptr;
  TConnectionTableModel* model_;
  QTableView* list_;
  QPushButton* buttonReload_;
  QCheckBox* checkBoxRemote_;
  QLineEdit* editSoftVer_;
  QPushButton* button2_;
  QPushButton* button1_;
  QCheckBox* checkBox1_;
  TElidedLabel* statusPanels_[2];
  QLabel* emptyHint_;
  QMenu* popupMenu1_;
  QAction* n1_ = nullptr;
  QAction* n3_ = nullptr;
  QTimer* timer1_;
  QLineEdit* editFind_;
  QLabel* findStatus_;
  QAction* markChanges_;
  QAction* resolveHostNames_;
  QTimer* hostNamePoll_;
  std::shared_ptr<net::THostNameResolver> resolver_;
  std::unique_ptr<net::TReverseLookup> reverseLookup_;
  int sortSection_ = -1;  // -1: the table's own order
  bool sortDescending_ = false;
  QModelIndex menuCell_;  // the cell under the list's menu
  TTextWidthCache widths_;
  // The rows of a running refresh; they replace the model's rows in one reset at its end.
  // Until the first change of an update the staged rows are the model's own, not yet copied.
  std::vector<connections::TConnectionRow> staged_;
  bool stagedFromModel_ = false;
  bool updating_ = false;
  // Columns the user has resized by dragging, and whether a resize under way is ours.
  std::array<bool, 13> userSized_{};
  bool fitting_ = false;
  bool headerPressed_ = false;
  QElapsedTimer eventPass_;  // since the latest event pass of ProcessMessages
};

}  // namespace quorvex::app
