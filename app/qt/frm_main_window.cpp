// The main window's widgets. Geometry is laid out for 96 dpi in device-independent pixels; Qt
// scales it on high-dpi screens.
#include "app/qt/frm_main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "app/frm_main.h"
#include "app/list_columns.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/desktop_launcher.h"
#include "app/qt/elided_label.h"
#include "app/qt/window_font.h"
#include "connections/row_export.h"
#include "net/reverse_lookup.h"

namespace quorvex::app {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Panel1: its controls keep their laid-out position, except those anchored to the right edge,
// which keep their distance to it.
class TAnchoredPanel : public QWidget {
 public:
  static constexpr int kDesignWidth = 830;  // the client width of PanelMap as laid out

  using QWidget::QWidget;
  void AnchorRight(QWidget* child) { anchored_.push_back({child, kDesignWidth - child->x()}); }
  // The child keeps its left edge and its right edge's distance to the panel's right edge.
  void StretchRight(QWidget* child) {
    stretched_.push_back({child, kDesignWidth - child->x() - child->width()});
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (const auto& [child, fromRight] : anchored_) child->move(width() - fromRight, child->y());
    for (const auto& [child, fromRight] : stretched_) {
      child->resize(std::max(child->minimumWidth(), width() - fromRight - child->x()),
                    child->height());
    }
  }

 private:
  std::vector<std::pair<QWidget*, int>> anchored_;
  std::vector<std::pair<QWidget*, int>> stretched_;
};

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The one place the program keeps settings: the user's configuration folder.
QSettings Settings() {
  return QSettings(QStringLiteral("quorvex"), QStringLiteral("quorvex"));
}

QString SettingKeyOfSection(int section) {
  return section == kBytesSentColumn ? QStringLiteral("columns/bytesSent")
                                     : QStringLiteral("columns/bytesReceived");
}

const QString kResolveKey = QStringLiteral("list/resolveHostNames");

// `tint` laid over `base`: a mark that follows the palette's lightness.
QColor Mixed(const QColor& base, const QColor& tint, double amount) {
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - amount) + tint.redF() * amount),
                          static_cast<float>(base.greenF() * (1 - amount) + tint.greenF() * amount),
                          static_cast<float>(base.blueF() * (1 - amount) + tint.blueF() * amount));
}

}  // namespace

TFrmMainWindow::TFrmMainWindow(IDesktopLauncher& launcher, QWidget* parent)
    : QMainWindow(parent), launcher_(launcher), widths_(QFont()) {
  setObjectName(QStringLiteral("FrmMain"));
  setFont(WindowFont());
  widths_.SetFont(font());

  auto* panelMain = Named(new QWidget(this), "PanelMain");
  auto* mainLayout = new QVBoxLayout(panelMain);
  mainLayout->setContentsMargins(5, 5, 5, 5);
  mainLayout->setSpacing(0);
  auto* splitter = Named(new QSplitter(Qt::Vertical, panelMain), "SplitterMain");
  splitter->setHandleWidth(7);
  splitter->setChildrenCollapsible(false);
  mainLayout->addWidget(splitter);

  model_ = new TConnectionTableModel(this);
  list_ = Named(new QTableView(splitter), "ListViewIPaddress");
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSortingEnabled(false);
  list_->setShowGrid(false);
  list_->setWordWrap(false);
  list_->setCornerButtonEnabled(false);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->verticalHeader()->hide();
  // Rows of one height need no per-row measuring, which keeps a reset of 10,000 rows cheap.
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
  QHeaderView* header = list_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  fitting_ = true;
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    const int width = ListColumns[c].Width;
    header->resizeSection(static_cast<int>(c),
                          std::max(width == kAutoWidth ? 0 : width, CaptionWidth(int(c))));
  }
  for (const int section : {kBytesSentColumn, kBytesReceivedColumn}) {
    header->resizeSection(section, 80);
    header->setSectionHidden(section, !Settings().value(SettingKeyOfSection(section)).toBool());
  }
  connect(header, &QHeaderView::sectionClicked, this, &TFrmMainWindow::OnSectionClicked);
  connect(header, &QWidget::customContextMenuRequested, this, &TFrmMainWindow::ShowHeaderMenu);
  fitting_ = false;
  // A resize while a mouse button is down on the header is the user's drag of a section's edge;
  // the header also resizes sections of its own accord, which must not count.
  header->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (!fitting_ && headerPressed_ && column >= 0 &&
        column < static_cast<int>(userSized_.size())) {
      userSized_[static_cast<std::size_t>(column)] = true;
    }
  });

  emptyHint_ = Named(new QLabel(list_->viewport()), "EmptyListHint");
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setWordWrap(true);
  emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  emptyHint_->setForegroundRole(QPalette::PlaceholderText);
  emptyHint_->hide();
  list_->viewport()->installEventFilter(this);
  connect(model_, &QAbstractItemModel::modelReset, this, &TFrmMainWindow::PlaceEmptyHint);

  auto* panelMap = Named(new QWidget(splitter), "PanelMap");
  panelMap->setMinimumHeight(36);
  auto* mapLayout = new QVBoxLayout(panelMap);
  mapLayout->setContentsMargins(5, 5, 5, 5);
  mapLayout->setSpacing(0);
  auto* panel1 = Named(new TAnchoredPanel(panelMap), "Panel1");
  panel1->setFixedHeight(28);
  mapLayout->addWidget(panel1);
  mapLayout->addStretch(1);
  splitter->addWidget(list_);
  splitter->addWidget(panelMap);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({425, 36});

  buttonReload_ = Named(new QPushButton(QStringLiteral("刷新"), panel1), "ButtonReload");
  buttonReload_->setGeometry(0, 1, 145, 21);
  checkBoxRemote_ =
      Named(new QCheckBox(QStringLiteral("只显示远程连接"), panel1), "CheckBoxRemote");
  checkBoxRemote_->setGeometry(151, 1, 146, 22);
  checkBoxRemote_->setChecked(true);
  // Connected before the window's logic: the refresh this toggle starts compares nothing, since
  // the user changed which connections the list holds.
  connect(checkBoxRemote_, &QCheckBox::toggled, model_, &TConnectionTableModel::ResetBaseline);
  editSoftVer_ = Named(new QLineEdit(QStringLiteral(QUORVEX_VERSION_TEXT), panel1), "Edit_SoftVer");
  editSoftVer_->setGeometry(448, 1, 121, 21);
  editSoftVer_->setVisible(false);
  button2_ = Named(new QPushButton(QStringLiteral("软件更新"), panel1), "Button2");
  button2_->setGeometry(653, 1, 75, 25);
  panel1->AnchorRight(button2_);
  button1_ = Named(new QPushButton(QStringLiteral("退出"), panel1), "Button1");
  button1_->setGeometry(743, 1, 75, 25);
  panel1->AnchorRight(button1_);
  checkBox1_ = Named(new QCheckBox(QStringLiteral("5秒自动刷新"), panel1), "CheckBox1");
  checkBox1_->setGeometry(272, 3, 97, 17);
  checkBox1_->setChecked(false);
  editFind_ = Named(new QLineEdit(panel1), "EditFind");
  editFind_->setGeometry(376, 1, 269, 22);
  editFind_->setMinimumWidth(80);
  editFind_->setPlaceholderText(QStringLiteral("查找 (Ctrl+F)"));
  editFind_->setClearButtonEnabled(true);
  panel1->StretchRight(editFind_);
  connect(editFind_, &QLineEdit::textChanged, model_, &TConnectionTableModel::SetFindText);
  auto* focusFind = new QShortcut(QKeySequence::Find, this);
  connect(focusFind, &QShortcut::activated, this, [this] {
    editFind_->setFocus(Qt::ShortcutFocusReason);
    editFind_->selectAll();
  });
  auto* clearFind = new QShortcut(QKeySequence(Qt::Key_Escape), editFind_);
  clearFind->setContext(Qt::WidgetShortcut);
  connect(clearFind, &QShortcut::activated, editFind_, &QLineEdit::clear);
  auto* copyRows = new QShortcut(QKeySequence::Copy, list_);
  copyRows->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copyRows, &QShortcut::activated, this,
          [this] { QApplication::clipboard()->setText(SelectedRowsText()); });
  buttonReload_->setToolTip(QStringLiteral("重新读取连接列表 (F5)"));
  checkBoxRemote_->setToolTip(
      QStringLiteral("勾选时隐藏连接到本机的连接（127.0.0.0/8 及本机地址）"));
  checkBox1_->setToolTip(QStringLiteral("勾选时每 5 秒刷新一次列表"));
  button2_->setToolTip(QStringLiteral("在浏览器中打开软件更新页面"));
  button1_->setToolTip(QStringLiteral("关闭窗口并退出程序"));
  QWidget::setTabOrder(list_, buttonReload_);
  QWidget::setTabOrder(buttonReload_, checkBoxRemote_);
  QWidget::setTabOrder(checkBoxRemote_, editSoftVer_);
  QWidget::setTabOrder(editSoftVer_, button2_);
  QWidget::setTabOrder(button2_, button1_);
  QWidget::setTabOrder(button1_, checkBox1_);
  QWidget::setTabOrder(checkBox1_, editFind_);
  setCentralWidget(panelMain);

  QStatusBar* statusBar1 = Named(new QStatusBar(this), "StatusBar1");
  // The status bar keeps the desktop's status-bar font rather than the window's.
  statusBar1->setFont(QApplication::font("QStatusBar"));
  statusBar1->setSizeGripEnabled(true);
  statusPanels_[0] = Named(new TElidedLabel(statusBar1), "StatusPanel0");
  statusPanels_[0]->setFixedWidth(450);
  statusPanels_[0]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  // A text longer than its panel ends in "…" with the whole text in the tooltip; its width
  // never becomes the window's minimum width.
  statusPanels_[1] = Named(new TElidedLabel(statusBar1), "StatusPanel1");
  statusBar1->addWidget(statusPanels_[0]);
  statusBar1->addWidget(statusPanels_[1], 1);
  findStatus_ = Named(new QLabel(statusBar1), "StatusFind");
  findStatus_->setVisible(false);
  statusBar1->addPermanentWidget(findStatus_);
  connect(model_, &TConnectionTableModel::ShownRowsChanged, this,
          &TFrmMainWindow::UpdateFindStatus);
  setStatusBar(statusBar1);

  popupMenu1_ = Named(new QMenu(this), "PopupMenu1");
  Named(popupMenu1_->addAction(QStringLiteral("刷新列表")), "N2");
  Named(popupMenu1_->addSeparator(), "N4");
  n3_ = Named(popupMenu1_->addAction(QStringLiteral("定位文件路径")), "N3");
  n1_ = Named(popupMenu1_->addAction(QStringLiteral("结束选中进程")), "N1");
  popupMenu1_->addSeparator();
  QAction* copy = Named(popupMenu1_->addAction(QStringLiteral("复制选中行")), "CopyRows");
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutVisibleInContextMenu(true);
  connect(copy, &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(SelectedRowsText()); });
  connect(Named(popupMenu1_->addAction(QStringLiteral("复制单元格")), "CopyCell"),
          &QAction::triggered, this, &TFrmMainWindow::CopyCell);
  connect(Named(popupMenu1_->addAction(QStringLiteral("导出列表…")), "ExportList"),
          &QAction::triggered, this, &TFrmMainWindow::ExportList);
  popupMenu1_->addSeparator();
  markChanges_ = Named(popupMenu1_->addAction(QStringLiteral("标记变化")), "MarkChanges");
  markChanges_->setCheckable(true);
  markChanges_->setChecked(true);
  connect(markChanges_, &QAction::toggled, model_, &TConnectionTableModel::SetMarking);
  resolveHostNames_ =
      Named(popupMenu1_->addAction(QStringLiteral("解析主机名")), "ResolveHostNames");
  resolveHostNames_->setCheckable(true);
  connect(resolveHostNames_, &QAction::toggled, this, &TFrmMainWindow::SetResolveHostNames);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    menuCell_ = list_->indexAt(pos);
    popupMenu1_->popup(list_->viewport()->mapToGlobal(pos));
  });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFrmMainWindow::UpdateCommandStates);
  connect(model_, &QAbstractItemModel::modelReset, this, &TFrmMainWindow::UpdateCommandStates);
  list_->installEventFilter(this);
  UpdateCommandStates();

  timer1_ = Named(new QTimer(this), "Timer1");
  timer1_->setInterval(5000);
  hostNamePoll_ = Named(new QTimer(this), "HostNamePoll");
  hostNamePoll_->setInterval(300);
  connect(hostNamePoll_, &QTimer::timeout, this, [this] {
    if (!reverseLookup_) return hostNamePoll_->stop();
    const bool pending = reverseLookup_->Pending() != 0;
    model_->RefreshHostNames();
    if (!pending) hostNamePoll_->stop();
  });

  UpdateMarkColours();
  resolveHostNames_->setChecked(Settings().value(kResolveKey).toBool());

  // Nothing overlaps down to this size: the right-anchored buttons stop short of "5秒自动刷新",
  // the find field keeps its minimum width and its gap before them, and the status bar keeps
  // room for the summary after its first panel.
  const int panel1Width = std::max(
      checkBox1_->geometry().right() + 1 + 8 + (TAnchoredPanel::kDesignWidth - button2_->x()),
      editFind_->x() + editFind_->minimumWidth() +
          (TAnchoredPanel::kDesignWidth - editFind_->geometry().right() - 1));
  const int outerMargins = 2 * 5 + 2 * 5;  // PanelMain's and PanelMap's borders
  setMinimumSize(std::max(panel1Width + outerMargins, 450 + 150), 300);
  resize(850, 497);
}

TFrmMainWindow::~TFrmMainWindow() = default;

void TFrmMainWindow::Bind(TFrmMain& form) {
  form_ = &form;
  const auto to = [this](TFrmMain::THandler handler) {
    return [this, handler] { form_->Perform(handler); };
  };
  auto* f5 = new QAction(this);
  f5->setShortcut(QKeySequence(QKeySequence::Refresh));
  f5->setShortcutContext(Qt::WindowShortcut);
  addAction(f5);
  connect(f5, &QAction::triggered, this, to(&TFrmMain::ButtonReloadClick));
  // Double-click shows the row's file, like Enter.
  connect(list_, &QAbstractItemView::doubleClicked, this, [this] {
    if (n3_->isEnabled()) n3_->trigger();
  });
  connect(buttonReload_, &QPushButton::clicked, this, to(&TFrmMain::ButtonReloadClick));
  // Every change of the checked state refreshes, whether by click, key or program.
  connect(checkBoxRemote_, &QCheckBox::toggled, this, to(&TFrmMain::ButtonReloadClick));
  connect(checkBox1_, &QCheckBox::toggled, this, to(&TFrmMain::CheckBox1Click));
  connect(timer1_, &QTimer::timeout, this, to(&TFrmMain::Timer1Timer));
  connect(button2_, &QPushButton::clicked, this, to(&TFrmMain::Button2Click));
  connect(button1_, &QPushButton::clicked, this, to(&TFrmMain::Button1Click));
  connect(list_, &QAbstractItemView::clicked, this, to(&TFrmMain::ListViewIPaddressClick));
  const QList<QAction*> items = popupMenu1_->actions();
  const auto item = [&](const char* name) {
    return *std::find_if(items.begin(), items.end(), [name](QAction* action) {
      return action->objectName() == QLatin1String(name);
    });
  };
  connect(item("N2"), &QAction::triggered, this, to(&TFrmMain::N2Click));
  connect(item("N3"), &QAction::triggered, this, to(&TFrmMain::N3Click));
  connect(item("N1"), &QAction::triggered, this, to(&TFrmMain::N1Click));
}

void TFrmMainWindow::ShowCentred() {
  if (const QScreen* target = screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
}

void TFrmMainWindow::EndProgram() {
  // close() sends the close event to a window not yet shown as well, so the logic learns of it
  // even during the first refresh; closeAllWindows() reaches only the shown ones, the error box
  // and the popup menu among them.
  close();
  QApplication::closeAllWindows();
}

void TFrmMainWindow::SetCaption(const std::string& text) {
  setWindowTitle(FromUtf8(text));
}

std::string TFrmMainWindow::EditSoftVerText() const {
  return editSoftVer_->text().toStdString();
}

void TFrmMainWindow::SetStatusPanelText(int panel, const std::string& text) {
  if (panel >= 0 && panel < 2) statusPanels_[panel]->setText(FromUtf8(text));
}

bool TFrmMainWindow::CheckBoxRemoteChecked() const {
  return checkBoxRemote_->isChecked();
}

bool TFrmMainWindow::CheckBox1Checked() const {
  return checkBox1_->isChecked();
}

void TFrmMainWindow::SetTimer1Enabled(bool enabled) {
  // Enabling a running timer leaves its interval running: the next tick stays where it was.
  if (enabled && !timer1_->isActive()) timer1_->start();
  if (!enabled) timer1_->stop();
}

void TFrmMainWindow::BeginUpdate() {
  staged_.clear();
  stagedFromModel_ = true;
  updating_ = true;
}

void TFrmMainWindow::EndUpdate() {
  if (!updating_) return;
  updating_ = false;
  if (stagedFromModel_) return;  // nothing changed
  ReplaceRowsKeepingPlace(std::move(staged_));
  staged_.clear();
}

void TFrmMainWindow::ReplaceRowsKeepingPlace(std::vector<connections::TConnectionRow>&& rows) {
  QScrollBar* vertical = list_->verticalScrollBar();
  QScrollBar* horizontal = list_->horizontalScrollBar();
  const int horizontalValue = horizontal->value();

  // What to find again: the selected rows, the current row, and the top row of the view with
  // how far it is scrolled past its top edge. The view's rows are the model's shown rows, which
  // the sort, the find text and the gone rows still shown set apart from the table's order.
  std::unordered_map<std::string, int, connections::TConnectionKeyHash,
                     connections::TConnectionKeyEqual>
      wanted;
  const auto want = [&](int row) -> std::string {
    if (row < 0 || row >= model_->rowCount()) return {};
    std::string key = connections::ConnectionKey(model_->ShownRow(row));
    wanted.emplace(key, -1);
    return key;
  };
  std::vector<std::string> selectedKeys;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    selectedKeys.push_back(want(index.row()));
  }
  const QModelIndex current = list_->currentIndex();
  const std::string currentKey = current.isValid() ? want(current.row()) : std::string();
  const int topRow = list_->rowAt(0);
  const std::string topKey = want(topRow);
  const int topOffset = topRow < 0 ? 0 : -list_->rowViewportPosition(topRow);

  model_->SetRows(std::move(rows));
  // Each connection is looked for until it is found: the walk ends with the last of them.
  std::size_t missing = wanted.size();
  for (int row = 0; missing > 0 && row < model_->rowCount(); ++row) {
    const auto found = wanted.find(model_->ShownRow(row));
    if (found != wanted.end() && found->second < 0) {
      found->second = row;
      --missing;
    }
  }
  const auto newRow = [&](const std::string& key) {
    const auto found = key.empty() ? wanted.end() : wanted.find(key);
    return found == wanted.end() ? -1 : found->second;
  };

  FitAutoColumns();
  // The scroll ranges follow the new rows and widths only once the view has laid them out.
  list_->doItemsLayout();

  QItemSelection selection;
  for (const std::string& key : selectedKeys) {
    if (const int row = newRow(key); row >= 0) {
      selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    }
  }
  QItemSelectionModel* selectionModel = list_->selectionModel();
  if (const int row = newRow(currentKey); row >= 0) {
    selectionModel->setCurrentIndex(model_->index(row, current.column()),
                                    QItemSelectionModel::NoUpdate);
  }
  if (!selection.isEmpty()) selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);

  // The top row stays on top; where it is gone, the view stays at the same height.
  if (const int row = newRow(topKey); row >= 0) {
    const int rowHeight = list_->verticalHeader()->defaultSectionSize();
    vertical->setValue(list_->verticalScrollMode() == QAbstractItemView::ScrollPerPixel
                           ? row * rowHeight + topOffset
                           : row);
  }
  horizontal->setValue(horizontalValue);
}

void TFrmMainWindow::ClearRows() {
  if (updating_) {
    staged_.clear();
    stagedFromModel_ = false;
  } else {
    model_->SetRows({});
    FitAutoColumns();
  }
}

void TFrmMainWindow::AddRow(connections::TConnectionRow&& row) {
  if (updating_) {
    if (stagedFromModel_) {
      staged_ = model_->Rows();
      stagedFromModel_ = false;
    }
    staged_.push_back(std::move(row));
  } else {
    // A single row outside a batch: a reset like any other change, at the cost of a copy.
    std::vector<connections::TConnectionRow> rows = model_->Rows();
    rows.push_back(std::move(row));
    model_->SetRows(std::move(rows));
    FitAutoColumns();
  }
}

const std::vector<connections::TConnectionRow>& TFrmMainWindow::CurrentRows() const {
  return updating_ && !stagedFromModel_ ? staged_ : model_->Rows();
}

std::size_t TFrmMainWindow::RowCount() const {
  return CurrentRows().size();
}

const connections::TConnectionRow& TFrmMainWindow::Row(std::size_t index) const {
  return CurrentRows().at(index);
}

bool TFrmMainWindow::RowSelected(std::size_t index) const {
  // Rows being built are new and so never selected.
  if ((updating_ && !stagedFromModel_) || index >= model_->Rows().size()) return false;
  const int modelRow = model_->ModelRowOf(index);
  return modelRow >= 0 && list_->selectionModel()->isRowSelected(modelRow, QModelIndex());
}

bool TFrmMainWindow::WantByteCounts() const {
  const QHeaderView* header = list_->horizontalHeader();
  return !header->isSectionHidden(kBytesSentColumn) ||
         !header->isSectionHidden(kBytesReceivedColumn);
}

void TFrmMainWindow::OnSectionClicked(int section) {
  if (!RowColumnOfSection(section)) return;  // the unnamed column sorts nothing
  // Ascending, descending, then the table's own order again.
  if (section != sortSection_) {
    sortSection_ = section;
    sortDescending_ = false;
  } else if (!sortDescending_) {
    sortDescending_ = true;
  } else {
    sortSection_ = -1;
  }
  QHeaderView* header = list_->horizontalHeader();
  header->setSortIndicatorShown(sortSection_ >= 0);
  if (sortSection_ >= 0) {
    header->setSortIndicator(sortSection_,
                             sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  model_->SetSort(
      sortSection_ >= 0 ? RowColumnOfSection(sortSection_) : std::nullopt,
      sortDescending_ ? connections::TSortOrder::Descending : connections::TSortOrder::Ascending);
}

void TFrmMainWindow::ShowHeaderMenu(const QPoint& pos) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("ColumnsMenu"));
  QHeaderView* header = list_->horizontalHeader();
  for (const int section : {kBytesSentColumn, kBytesReceivedColumn}) {
    QAction* action = menu.addAction(model_->headerData(section, Qt::Horizontal).toString());
    action->setCheckable(true);
    action->setChecked(!header->isSectionHidden(section));
    connect(action, &QAction::toggled, this,
            [this, section](bool shown) { SetColumnShown(section, shown); });
  }
  menu.exec(header->viewport()->mapToGlobal(pos));
}

void TFrmMainWindow::SetColumnShown(int section, bool shown) {
  QHeaderView* header = list_->horizontalHeader();
  const bool counted = WantByteCounts();
  header->setSectionHidden(section, !shown);
  Settings().setValue(SettingKeyOfSection(section), shown);
  // The counts come with a table read: the first column that needs them asks for one.
  if (!counted && WantByteCounts() && form_ != nullptr) form_->Perform(&TFrmMain::N2Click);
}

void TFrmMainWindow::SetResolveHostNames(bool on) {
  if (resolveHostNames_->isChecked() != on) resolveHostNames_->setChecked(on);  // toggles back
  Settings().setValue(kResolveKey, on);
  if (on == (reverseLookup_ != nullptr)) return;
  if (on) {
    if (!resolver_) resolver_ = net::SystemHostNameResolver();
    reverseLookup_ =
        std::make_unique<net::TReverseLookup>(resolver_, net::TReverseLookupLimits{}, nullptr);
    model_->SetHostNames([lookup = reverseLookup_.get()](const std::string& dotted) {
      return lookup->HostName(dotted);
    });
    hostNamePoll_->start();
  } else {
    hostNamePoll_->stop();
    model_->SetHostNames(nullptr);
    reverseLookup_.reset();
  }
}

void TFrmMainWindow::UseHostNameResolver(std::shared_ptr<net::THostNameResolver> resolver) {
  resolver_ = std::move(resolver);
}

std::vector<int> TFrmMainWindow::SelectedModelRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<int> TFrmMainWindow::ShownSections() const {
  const QHeaderView* header = list_->horizontalHeader();
  std::vector<int> sections;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int section = header->logicalIndex(visual);
    if (!header->isSectionHidden(section) && RowColumnOfSection(section)) {
      sections.push_back(section);
    }
  }
  return sections;
}

QString TFrmMainWindow::SelectedRowsText() const {
  const std::vector<int> sections = ShownSections();
  std::vector<std::string> captions;
  for (const int section : sections) {
    captions.push_back(model_->headerData(section, Qt::Horizontal).toString().toStdString());
  }
  std::vector<std::vector<std::string>> texts;
  for (const int row : SelectedModelRows()) {
    std::vector<std::string> line;
    for (const int section : sections) {
      line.push_back(
          connections::RowDisplayText(model_->ShownRow(row), *RowColumnOfSection(section)));
    }
    texts.push_back(std::move(line));
  }
  if (texts.empty()) return {};
  return FromUtf8(connections::TextTableAsTsv(captions, texts));
}

void TFrmMainWindow::CopyCell() {
  if (!menuCell_.isValid()) return;
  QApplication::clipboard()->setText(model_->data(menuCell_).toString());
}

bool TFrmMainWindow::ExportShownRows(const QString& path, bool json, QString* error) const {
  connections::TRowRefs rows;
  rows.reserve(static_cast<std::size_t>(model_->ShownCount()));
  for (int row = 0; row < model_->ShownCount(); ++row) rows.push_back(&model_->ShownRow(row));
  const std::string text = json ? connections::RowsAsJson(rows, WantByteCounts())
                                : connections::RowsAsCsv(rows, WantByteCounts());
  // QSaveFile writes a temporary file beside the target, syncs it and renames it over the
  // target on commit, so a failed write leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
}

void TFrmMainWindow::ExportList() {
  const QString csvFilter = QStringLiteral("CSV (*.csv)");
  const QString jsonFilter = QStringLiteral("JSON (*.json)");
  QString chosenFilter = csvFilter;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("导出列表"), QStringLiteral("connections.csv"),
      csvFilter + QStringLiteral(";;") + jsonFilter, &chosenFilter);
  if (path.isEmpty()) return;
  const bool json =
      path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
      (chosenFilter == jsonFilter && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
  QString error;
  if (!ExportShownRows(path, json, &error)) ShowError(error.toStdString());
}

void TFrmMainWindow::UpdateMarkColours() {
  const QColor base = palette().color(QPalette::Base);
  // Darker palettes need more of the hue to show it.
  const double amount = base.lightnessF() < 0.5 ? 0.45 : 0.35;
  model_->SetMarkColours({Mixed(base, QColor(0, 200, 0), amount),
                          Mixed(base, QColor(235, 200, 0), amount),
                          Mixed(base, QColor(230, 0, 0), amount)});
}

void TFrmMainWindow::UpdateFindStatus() {
  const bool finding = !editFind_->text().isEmpty();
  findStatus_->setVisible(finding);
  if (finding) {
    findStatus_->setText(
        QStringLiteral("匹配 %1 / %2").arg(model_->ShownCount()).arg(model_->TotalCount()));
  }
}

void TFrmMainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) UpdateMarkColours();
  QMainWindow::changeEvent(event);
}

void TFrmMainWindow::ProcessMessages() {
  // A refresh hands the events on once for every row of the table: at thousands of rows, one
  // pass every few milliseconds answers the user as soon and spares thousands of polls.
  constexpr qint64 kEventPassMs = 8;
  if (eventPass_.isValid() && !eventPass_.hasExpired(kEventPassMs)) return;
  QCoreApplication::processEvents();
  eventPass_.start();
}

void TFrmMainWindow::SetEmptyListHint(const std::string& text) {
  emptyHint_->setText(FromUtf8(text));
  PlaceEmptyHint();
}

void TFrmMainWindow::PlaceEmptyHint() {
  const bool show = model_->rowCount() == 0 && !emptyHint_->text().isEmpty();
  if (show) {
    const QRect area = list_->viewport()->rect().adjusted(10, 10, -10, -10);
    emptyHint_->setGeometry(area);
  }
  emptyHint_->setVisible(show);
}

bool TFrmMainWindow::Confirm(const std::string& question) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(ApplicationTitle), FromUtf8(question),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("ConfirmBox"));
  QPushButton* yes = box.addButton(QStringLiteral("结束进程"), QMessageBox::AcceptRole);
  yes->setObjectName(QStringLiteral("ConfirmYes"));
  QPushButton* no = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
  no->setObjectName(QStringLiteral("ConfirmNo"));
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void TFrmMainWindow::PostToWindowThread(std::function<void()> task) {
  // A queued call into this object: delivered by the window's event loop, dropped with the
  // window.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TFrmMainWindow::ShowError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), FromUtf8(message),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

void TFrmMainWindow::ShowNotice(const QString& text) {
  QMessageBox box(QMessageBox::Information, QString::fromLatin1(ApplicationTitle), text,
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("NoticeBox"));
  box.exec();
}

void TFrmMainWindow::OpenUrl(const std::string& url) {
  const QString address = FromUtf8(url);
  if (!launcher_.OpenUrl(QUrl(address, QUrl::StrictMode))) {
    ShowNotice(QStringLiteral("无法打开更新页面：没有找到可以打开网址的浏览器。\n\n") + address);
  }
}

void TFrmMainWindow::RevealFile(const std::string& path) {
  const QString file = FromUtf8(path);
  QPointer<TFrmMainWindow> window(this);
  quorvex::app::RevealFile(launcher_, file, [window, file] {
    if (window) {
      window->ShowNotice(
          QStringLiteral("无法定位文件：没有找到文件管理器（也无法启动 xdg-open）。\n\n") + file);
    }
  });
}

void TFrmMainWindow::Close() {
  close();
}

void TFrmMainWindow::closeEvent(QCloseEvent* event) {
  if (form_ != nullptr) form_->FormClosed();
  QMainWindow::closeEvent(event);
}

void TFrmMainWindow::BringToFront() {
  // Not before the window is first shown: that waits for the first refresh.
  if (!isVisible()) return;
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TFrmMainWindow::UpdateCommandStates() {
  // The commands act on every selected row the refresh listed; a gone row still shown has no
  // process left to end or file to show.
  bool any = false, anyPath = false;
  if (!updating_) {
    for (const int row : SelectedModelRows()) {
      if (model_->ShownMark(row) == connections::TRowMark::Disappeared) continue;
      any = true;
      anyPath = anyPath || !model_->ShownRow(row).SubItems[10].empty();
    }
  }
  n1_->setEnabled(any);
  n3_->setEnabled(anyPath);
}

void TFrmMainWindow::MoveToRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const int column = std::max(list_->currentIndex().column(), 0);
  list_->setCurrentIndex(model_->index(row, column));
}

bool TFrmMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) PlaceEmptyHint();
  if (watched == list_->horizontalHeader()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) headerPressed_ = true;
    if (event->type() == QEvent::MouseButtonRelease) headerPressed_ = false;
  }
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    // Home and End go to the first and last row (the table's own go to the first and last
    // column, which whole-row selection makes pointless).
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      // Keys of the list's commands: they act on its selection, so only while it has the focus.
      if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return ||
          key->key() == Qt::Key_Enter) {
        QAction* command = key->key() == Qt::Key_Delete ? n1_ : n3_;
        if (command->isEnabled()) command->trigger();
        return true;
      }
      if (key->key() == Qt::Key_Home) {
        MoveToRow(0);
        return true;
      }
      if (key->key() == Qt::Key_End) {
        MoveToRow(model_->rowCount() - 1);
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

int TFrmMainWindow::CaptionWidth(int column) const {
  // The header's own measure of the caption, margins included, and the same in the list's
  // current font, which reaches the header's measure only later after a change of font.
  QHeaderView* header = list_->horizontalHeader();
  QStyleOptionHeader option;
  option.initFrom(header);
  option.fontMetrics = QFontMetrics(list_->font());
  option.section = column;
  option.text = model_->headerData(column, Qt::Horizontal).toString();
  const QSize size =
      header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
  return std::max(header->sectionSizeHint(column), size.width());
}

int TFrmMainWindow::CellPadding() const {
  // What the style adds around a cell's text, measured on a one-letter cell.
  QStyleOptionViewItem option;
  option.initFrom(list_);
  option.font = list_->font();
  option.fontMetrics = QFontMetrics(option.font);
  option.features = QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("x");
  const QSize size =
      list_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), list_);
  // One pixel more: the style rounds the laid-out text width up, a lone letter may round down.
  return size.width() - option.fontMetrics.horizontalAdvance(option.text) + 1;
}

void TFrmMainWindow::FitAutoColumns() {
  widths_.SetFont(list_->font());
  // Every row the list holds, the gone ones still shown included.
  std::array<int, ListColumns.size()> widest{};
  for (int held = 0; held < model_->TotalCount(); ++held) {
    const connections::TConnectionRow& row = model_->HeldRow(held);
    for (std::size_t c = 0; c < ListColumns.size(); ++c) {
      if (ListColumns[c].Width == kAutoWidth) {
        widest[c] = std::max(widest[c], widths_.Width(CellText(row, c)));
      }
    }
  }
  const int padding = CellPadding();
  QHeaderView* header = list_->horizontalHeader();
  fitting_ = true;
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    if (ListColumns[c].Width != kAutoWidth || userSized_[c]) continue;
    const int column = static_cast<int>(c);
    header->resizeSection(column, std::max({widest[c] + padding, CaptionWidth(column),
                                            header->minimumSectionSize()}));
  }
  fitting_ = false;
}

}  // namespace quorvex::app
