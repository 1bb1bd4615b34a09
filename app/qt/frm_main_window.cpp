// The main window's widgets. Geometry follows the design at 96 dpi in device-independent
// pixels; Qt scales it on high-dpi screens.
#include "app/qt/frm_main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/frm_main.h"
#include "app/list_columns.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/desktop_launcher.h"
#include "app/qt/window_font.h"

namespace quorvex::app {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Panel1: its controls keep their design position, except those anchored to the right edge,
// which keep their distance to it.
class TAnchoredPanel : public QWidget {
 public:
  static constexpr int kDesignWidth = 830;  // the client width of PanelMap at design time

  using QWidget::QWidget;
  void AnchorRight(QWidget* child) { anchored_.push_back({child, kDesignWidth - child->x()}); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (const auto& [child, fromRight] : anchored_) child->move(width() - fromRight, child->y());
  }

 private:
  std::vector<std::pair<QWidget*, int>> anchored_;
};

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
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
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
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
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    const int width = ListColumns[c].Width;
    header->resizeSection(static_cast<int>(c), width == kAutoWidth
                                                   ? header->sectionSizeHint(static_cast<int>(c))
                                                   : width);
  }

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
  QWidget::setTabOrder(list_, buttonReload_);
  QWidget::setTabOrder(buttonReload_, checkBoxRemote_);
  QWidget::setTabOrder(checkBoxRemote_, editSoftVer_);
  QWidget::setTabOrder(editSoftVer_, button2_);
  QWidget::setTabOrder(button2_, button1_);
  QWidget::setTabOrder(button1_, checkBox1_);
  setCentralWidget(panelMain);

  QStatusBar* statusBar1 = Named(new QStatusBar(this), "StatusBar1");
  // The status bar keeps the desktop's status-bar font rather than the window's.
  statusBar1->setFont(QApplication::font("QStatusBar"));
  statusBar1->setSizeGripEnabled(true);
  statusPanels_[0] = Named(new QLabel(statusBar1), "StatusPanel0");
  statusPanels_[0]->setFixedWidth(450);
  statusPanels_[1] = Named(new QLabel(statusBar1), "StatusPanel1");
  // Like a status-bar panel, a text longer than the panel is cut at its edge: the label's text
  // width must not become the window's minimum width.
  statusPanels_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar1->addWidget(statusPanels_[0]);
  statusBar1->addWidget(statusPanels_[1], 1);
  setStatusBar(statusBar1);

  popupMenu1_ = Named(new QMenu(this), "PopupMenu1");
  Named(popupMenu1_->addAction(QStringLiteral("刷新列表")), "N2");
  Named(popupMenu1_->addSeparator(), "N4");
  Named(popupMenu1_->addAction(QStringLiteral("定位文件路径")), "N3");
  Named(popupMenu1_->addAction(QStringLiteral("结束选中进程")), "N1");
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popupMenu1_->popup(list_->viewport()->mapToGlobal(pos)); });

  timer1_ = Named(new QTimer(this), "Timer1");
  timer1_->setInterval(5000);

  resize(850, 497);
}

TFrmMainWindow::~TFrmMainWindow() = default;

void TFrmMainWindow::Bind(TFrmMain& form) {
  form_ = &form;
  const auto to = [this](TFrmMain::THandler handler) {
    return [this, handler] { form_->Perform(handler); };
  };
  connect(buttonReload_, &QPushButton::clicked, this, to(&TFrmMain::ButtonReloadClick));
  // Like the design's OnClick of a check box: every change of the checked state.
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
  // Enabling a running timer leaves its interval running, as the design's timer does.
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
  model_->SetRows(std::move(staged_));
  staged_.clear();
  FitAutoColumns();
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
  return list_->selectionModel()->isRowSelected(static_cast<int>(index), QModelIndex());
}

void TFrmMainWindow::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TFrmMainWindow::ShowError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), FromUtf8(message),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

void TFrmMainWindow::OpenUrl(const std::string& url) {
  launcher_.OpenUrl(QUrl(FromUtf8(url), QUrl::StrictMode));
}

void TFrmMainWindow::RevealFile(const std::string& path) {
  quorvex::app::RevealFile(launcher_, FromUtf8(path));
}

void TFrmMainWindow::Close() {
  close();
}

void TFrmMainWindow::closeEvent(QCloseEvent* event) {
  if (form_ != nullptr) form_->FormClosed();
  QMainWindow::closeEvent(event);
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
  std::array<int, ListColumns.size()> widest{};
  for (const connections::TConnectionRow& row : model_->Rows()) {
    for (std::size_t c = 0; c < ListColumns.size(); ++c) {
      if (ListColumns[c].Width == kAutoWidth) {
        widest[c] = std::max(widest[c], widths_.Width(CellText(row, c)));
      }
    }
  }
  const int padding = CellPadding();
  QHeaderView* header = list_->horizontalHeader();
  for (std::size_t c = 0; c < ListColumns.size(); ++c) {
    if (ListColumns[c].Width != kAutoWidth) continue;
    header->resizeSection(static_cast<int>(c),
                          std::max(widest[c] + padding, header->minimumSectionSize()));
  }
}

bool CreateAndShow(TFrmMain& form, TFrmMainWindow& window) {
  form.Perform(&TFrmMain::FormCreate);
  form.Perform(&TFrmMain::FormShow);
  if (form.Closed()) return false;
  window.ShowCentred();
  return true;
}

}  // namespace quorvex::app
