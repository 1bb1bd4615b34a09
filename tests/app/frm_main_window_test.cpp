// The Qt view of the main window, offscreen: its widget tree and initial states, the title and
// summary, refreshes through a fake table, the automatic column widths, the outward commands and
// the error box.
#include "app/qt/frm_main_window.h"

#include <unistd.h>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/frm_main.h"
#include "app/list_columns.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/elided_label.h"
#include "app/qt/raise_requests.h"
#include "app/qt/termination_signals.h"
#include "geo/location_db.h"
#include "tests/app/fake_processes.h"
#include "tests/app/fake_tcp_table.h"
#include "tests/app/recording_launcher.h"

namespace quorvex::app {

using testing::FakeTcpTable;
using testing::MakeTcpRow;

// Counts the show events of a widget and calls `first` at the first one.
class TShowWatcher : public QObject {
 public:
  TShowWatcher(QWidget& widget, std::function<void()> first) : first_(std::move(first)) {
    widget.installEventFilter(this);
  }
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && Count++ == 0) first_();
    return false;
  }

 private:
  std::function<void()> first_;
};

class FrmMainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  QString databasePath_;
  testing::TRecordingLauncher launcher_;
  std::unique_ptr<geo::TLocationDatabase> database_;
  std::unique_ptr<TFrmMainWindow> window_;
  std::unique_ptr<TFrmMain> form_;
  std::function<void(std::vector<std::string>&)> addLocalAddresses_;
  int rowsAtCreation_ = 0;  // rows of the fake table from the binding step on
  testing::TFakeProcesses processes_;
  QString boxName_, boxText_;  // of the latest box that AnswerNextBox answered

  template <typename T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
  }
  QAction* Item(const char* name) { return Child<QAction>(name); }

  void Make() {
    window_ = std::make_unique<TFrmMainWindow>(launcher_);
    database_ = std::make_unique<geo::TLocationDatabase>();
    TFrmMain::TServices services{
        addLocalAddresses_,
        [] { return std::string("qvxhost"); },
        [this] {
          testing::InstallFakeTcpTable();
          ServeRows(rowsAtCreation_);
        },
        [this] { return databasePath_.toStdString(); },
    };
    processes_.Install(services);
    services.GetExternalIpAddress = nullptr;
    form_ = std::make_unique<TFrmMain>(*window_, *database_, services);
    window_->Bind(*form_);
  }

  void Start() { QVERIFY(form_->CreateAndShow()); }

  static std::uint32_t Other() { return static_cast<std::uint32_t>(::getppid()); }

  static void ServeRows(int count) {
    FakeTcpTable().Rows.clear();
    for (int i = 0; i < count; ++i) {
      FakeTcpTable().Rows.push_back(
          MakeTcpRow(Other(), "10.0.0.5", static_cast<std::uint16_t>(40000 + i),
                     "9.9." + std::to_string(i / 250) + "." + std::to_string(i % 250), 443));
    }
  }

 private slots:
  void init() {
    QVERIFY(folder_.isValid());
    databasePath_ = folder_.filePath(QStringLiteral("QQWry.Dat"));
    testing::WriteExampleDatabase(databasePath_.toStdString());
    launcher_ = {};
    rowsAtCreation_ = 0;
    processes_ = {};
    addLocalAddresses_ = [](std::vector<std::string>& list) { list.push_back("192.168.7.9"); };
    Make();
  }

  void cleanup() {
    form_.reset();
    window_.reset();
    database_.reset();
  }

  // Width a control needs to show its caption whole: a button's text between its margins, a
  // check box's indicator, spacing and text.
  static int ContentWidth(QAbstractButton* control) {
    const QStyle* style = control->style();
    const int text = control->fontMetrics().horizontalAdvance(control->text());
    if (qobject_cast<QCheckBox*>(control) != nullptr) {
      return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, control) +
             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, control) + text;
    }
    return text + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control);
  }

  // The top panel's controls, left to right: each shows its caption whole, inside the panel, and
  // what it draws ends before the next control begins, at the laid-out size and when the window
  // is made wider.
  void widgetTree() {
    struct {
      const char* name;
      QString caption;
    } const controls[] = {
        {"ButtonReload", QStringLiteral("刷新")},
        {"CheckBoxRemote", QStringLiteral("只显示远程连接")},
        {"CheckBox1", QStringLiteral("5秒自动刷新")},
        {"EditFind", QString()},
        {"Button2", QStringLiteral("软件更新")},
        {"Button1", QStringLiteral("退出")},
    };
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* topPanel = Child<QWidget>("Panel1");
    for (const int width : {850, 1200}) {
      window_->resize(width, 497);
      QTRY_COMPARE(window_->width(), width);
      int previousEnd = 0;
      QString previous = QStringLiteral("the panel's left edge");
      for (const auto& control : controls) {
        auto* widget = Child<QWidget>(control.name);
        QVERIFY2(widget->isVisible(), control.name);
        QVERIFY2(widget->parentWidget() == topPanel, control.name);
        const QRect box = widget->geometry();
        QVERIFY2(box.top() >= 0 && box.bottom() < topPanel->height(), control.name);
        QVERIFY2(box.height() >= widget->fontMetrics().height(), control.name);
        int drawnWidth = box.width();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
          QCOMPARE(button->text(), control.caption);
          drawnWidth = ContentWidth(button);
          QVERIFY2(drawnWidth <= box.width(),
                   qPrintable(QStringLiteral("%1's caption needs %2 of its %3 pixels")
                                  .arg(control.name)
                                  .arg(drawnWidth)
                                  .arg(box.width())));
        }
        QVERIFY2(box.left() >= previousEnd,
                 qPrintable(QStringLiteral("%1 begins at %2, inside %3, which ends at %4")
                                .arg(control.name)
                                .arg(box.left())
                                .arg(previous)
                                .arg(previousEnd)));
        previousEnd = box.left() + drawnWidth;
        previous = QString::fromLatin1(control.name);
      }
      QVERIFY(previousEnd <= topPanel->width());
    }
    window_->resize(850, 497);
    QTRY_COMPARE(window_->width(), 850);
    QVERIFY(Child<QCheckBox>("CheckBoxRemote")->isChecked());
    QVERIFY(!Child<QCheckBox>("CheckBox1")->isChecked());
    auto* version = Child<QLineEdit>("Edit_SoftVer");
    QCOMPARE(version->text(), QStringLiteral("1.0.20180126"));
    QVERIFY(!version->isVisible());
    auto* timer = Child<QTimer>("Timer1");
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(!timer->isActive());
    QCOMPARE(window_->centralWidget()->objectName(), QStringLiteral("PanelMain"));
    QCOMPARE(window_->centralWidget()->size(), QSize(850, 497 - window_->statusBar()->height()));
    QCOMPARE(Child<QSplitter>("SplitterMain")->handleWidth(), 7);
    QCOMPARE(Child<QWidget>("Panel1")->height(), 28);
    QCOMPARE(Child<QWidget>("PanelMap")->height(), 36);
    QCOMPARE(window_->size(), QSize(850, 497));
    QCOMPARE(window_->font().pointSize(), 8);
    QCOMPARE(window_->font().family() == QStringLiteral("Tahoma"),
             QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive));

    auto* list = Child<QTableView>("ListViewIPaddress");
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->isSortingEnabled());
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    // The list's 13 columns, then the two optional byte counts.
    QCOMPARE(list->model()->columnCount(), 15);
    for (int c = 0; c < 13; ++c) {
      const TListColumn& column = ListColumns[static_cast<std::size_t>(c)];
      QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(),
               QString::fromUtf8(column.Caption.data(), qsizetype(column.Caption.size())));
      if (column.Width != kAutoWidth) QVERIFY(list->columnWidth(c) >= column.Width);
    }
    QCOMPARE(list->model()->headerData(12, Qt::Horizontal).toString(), QString());

    auto* statusBar = Child<QStatusBar>("StatusBar1");
    QVERIFY(statusBar->isSizeGripEnabled());
    auto* panel0 = Child<TElidedLabel>("StatusPanel0");
    auto* panel1 = Child<TElidedLabel>("StatusPanel1");
    QCOMPARE(panel0->width(), 450);
    QVERIFY(panel1->x() >= 450);
    window_->resize(1200, 497);
    QTRY_VERIFY(panel1->geometry().right() > 1100);  // reaches the right edge at any width
    QVERIFY(panel0->text().isEmpty());

    QStringList items;
    for (QAction* action : Child<QMenu>("PopupMenu1")->actions()) {
      items << action->objectName() + "=" + (action->isSeparator() ? "-" : action->text());
    }
    QCOMPARE(items.mid(0, 4),
             QStringList({"N2=刷新列表", "N4=-", "N3=定位文件路径", "N1=结束选中进程"}));
  }

  // A summary wider than panel 1 (the real database's is about 430 pixels at 8 pt) is cut at the
  // bar's edge; it must not push the window past its laid-out size.
  void longSummaryKeepsTheWindowSize() {
    const std::string summary =
        "数据库大小:26993799字节 数据共:1571170条  数据库版本:2026年09月16日";
    window_->SetStatusPanelText(1, summary + summary);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(window_->size(), QSize(850, 497));
    auto* panel1 = Child<TElidedLabel>("StatusPanel1");
    QVERIFY(panel1->x() >= 450);
    QVERIFY(panel1->geometry().right() < window_->width());
    QCOMPARE(panel1->text(), QString::fromStdString(summary + summary));
    // Cut visibly, and whole in the tooltip.
    QVERIFY(panel1->shownText().endsWith(QChar(0x2026)));
    QVERIFY(panel1->shownText().size() < panel1->text().size());
    QCOMPARE(panel1->toolTip(), panel1->text());
  }

  // Made wider, the window keeps the update and exit buttons at their distance from the right
  // edge, and the controls on the left where they were.
  void rightButtonsFollowTheRightEdge() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* topPanel = Child<QWidget>("Panel1");
    const char* const right[] = {"Button1", "Button2"};
    const char* const left[] = {"ButtonReload", "CheckBoxRemote", "CheckBox1", "EditFind"};
    std::map<std::string, int> fromRight, x;
    for (const char* name : right) fromRight[name] = topPanel->width() - Child<QWidget>(name)->x();
    for (const char* name : left) x[name] = Child<QWidget>(name)->x();
    const int widthBefore = window_->width();
    window_->resize(widthBefore + 200, 497);
    QTRY_COMPARE(window_->width(), widthBefore + 200);
    for (const char* name : right) {
      QCOMPARE(topPanel->width() - Child<QWidget>(name)->x(), fromRight[name]);
    }
    for (const char* name : left) QCOMPARE(Child<QWidget>(name)->x(), x[name]);
  }

  // The window is first seen with the first refresh's rows in place, the refresh over.
  void firstShownAfterTheFirstRefresh() {
    rowsAtCreation_ = 300;
    int rowsAtShow = -1;
    bool refreshingAtShow = true;
    TShowWatcher shows(*window_, [&] {
      rowsAtShow = window_->Model().rowCount();
      refreshingAtShow = form_->Refreshing();
    });
    QVERIFY(form_->CreateAndShow());
    QCOMPARE(shows.Count, 1);
    QCOMPARE(rowsAtShow, 300);
    QVERIFY(!refreshingAtShow);
    QVERIFY(window_->isVisible());
  }

  void titleAndSummary_data() {
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("summary");
    QTest::newRow("database") << true
                              << QStringLiteral("数据库大小:46字节 数据共:2条  数据库版本:");
    QTest::newRow("no database") << false << QString();
  }
  void titleAndSummary() {
    QFETCH(bool, database);
    QFETCH(QString, summary);
    if (!database) QVERIFY(QFile::remove(databasePath_));
    Start();
    QCOMPARE(window_->windowTitle(), QStringLiteral("Zentarok1.0.20180126"));
    QCOMPARE(Child<TElidedLabel>("StatusPanel1")->text(), summary);
    QVERIFY2(Child<TElidedLabel>("StatusPanel0")->text().contains(QStringLiteral("显示 0 个连接")),
             qPrintable(Child<TElidedLabel>("StatusPanel0")->text()));
    QVERIFY(window_->isVisible());
  }

  void refreshFillsTheModelInTableOrder() {
    QAbstractItemModelTester tester(&window_->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    form_->Perform(&TFrmMain::FormCreate);
    const std::string pid = std::to_string(Other());
    FakeTcpTable().Rows = {
        MakeTcpRow(0, "10.0.0.5", 1, "8.8.8.8", 53),
        MakeTcpRow(Other(), "127.0.0.1", 2, "127.0.0.1", 80),
        MakeTcpRow(Other(), "10.0.0.5", 3, "192.168.7.9", 81),
        MakeTcpRow(Other(), "10.0.0.5", 4, "0.1.2.3", 82),
        MakeTcpRow(Other(), "10.0.0.5", 5, "9.9.9.9", 443),
    };
    form_->Perform(&TFrmMain::FormShow);
    window_->ShowCentred();
    const QAbstractItemModel& model = window_->Model();
    QCOMPARE(model.rowCount(), 2);
    const auto cell = [&](int row, int column) {
      return model.data(model.index(row, column)).toString();
    };
    QCOMPARE(cell(0, 0), QString::fromStdString(pid));
    QCOMPARE(cell(0, 7), QStringLiteral("0.1.2.3"));
    QCOMPARE(cell(0, 10), QStringLiteral("AB"));
    QCOMPARE(cell(1, 7), QStringLiteral("9.9.9.9"));
    QCOMPARE(cell(1, 8), QStringLiteral("443"));
    QCOMPARE(cell(1, 10), QStringLiteral("A未知地区"));
    QCOMPARE(cell(1, 12), QString());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));

    // Unchecking the remote-only box refreshes at once and shows the local ends as well.
    auto* list = Child<QTableView>("ListViewIPaddress");
    list->selectRow(1);
    QVERIFY(list->selectionModel()->hasSelection());
    Child<QCheckBox>("CheckBoxRemote")->click();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(cell(0, 7), QStringLiteral("127.0.0.1"));
    // The selected connection stays selected where the refresh put it.
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(cell(list->selectionModel()->selectedRows()[0].row(), 7), QStringLiteral("9.9.9.9"));

    // A table that cannot be read leaves the list empty (the rows of the refresh before are
    // shown as gone for one refresh while changes are marked).
    FakeTcpTable().FillAnswer = connections::kErrorInvalidParameter;
    QTest::mouseClick(Child<QPushButton>("ButtonReload"), Qt::LeftButton);
    QCOMPARE(window_->RowCount(), std::size_t{0});
    QTest::mouseClick(Child<QPushButton>("ButtonReload"), Qt::LeftButton);
    QCOMPARE(model.rowCount(), 0);
  }

  void autoColumnsFitTheWidestCell() {
    form_->Perform(&TFrmMain::FormCreate);
    FakeTcpTable().Rows = {
        MakeTcpRow(Other(), "10.0.0.5", 1, "0.1.2.3", 82),
        MakeTcpRow(Other(), "10.100.200.255", 2, "123.234.111.222", 443),
    };
    form_->Perform(&TFrmMain::FormShow);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* list = Child<QTableView>("ListViewIPaddress");
    // Once in the window's font and once after a change of font, which the cached widths follow.
    for (const int points : {0, 16}) {
      if (points != 0) {
        QFont larger = list->font();
        larger.setPointSize(points);
        list->setFont(larger);
        form_->Perform(&TFrmMain::ButtonReloadClick);
      }
      for (int c = 0; c < 13; ++c) {
        const int width = ListColumns[static_cast<std::size_t>(c)].Width;
        // No column is narrower than its caption.
        const int caption = list->horizontalHeader()->sectionSizeHint(c);
        if (width != kAutoWidth) {
          // Checked in the window's font: after a change of font the fixed columns are not yet
          // refitted to their captions.
          if (points == 0) {
            QVERIFY2(list->columnWidth(c) >= std::max(width, caption),
                     qPrintable(QStringLiteral("%1 pt, column %2: %3 for a caption of %4")
                                    .arg(points)
                                    .arg(c)
                                    .arg(list->columnWidth(c))
                                    .arg(caption)));
          }
          continue;
        }
        // Qt's own measure of every cell and of the caption; a column of empty cells keeps the
        // header's smallest section.
        const int cells = std::max({static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c),
                                    list->horizontalHeader()->minimumSectionSize(), caption});
        QVERIFY2(list->columnWidth(c) >= cells && list->columnWidth(c) <= cells + 2,
                 qPrintable(QStringLiteral("%1 pt, column %2: %3 for cells of %4")
                                .arg(points)
                                .arg(c)
                                .arg(list->columnWidth(c))
                                .arg(cells)));
      }
    }
    // The widest local address decides its column, whatever its row.
    QVERIFY(list->columnWidth(4) >
            list->fontMetrics().horizontalAdvance(QStringLiteral("10.100.200.255")));
    // Connections that went away are still shown for a refresh, marked: their cells fit too.
    FakeTcpTable().Rows.clear();
    form_->Perform(&TFrmMain::ButtonReloadClick);
    QCOMPARE(list->model()->rowCount(), 2);
    QVERIFY(list->columnWidth(4) >
            list->fontMetrics().horizontalAdvance(QStringLiteral("10.100.200.255")));
  }

  void requestsDuringARefreshNeverNest() {
    form_->Perform(&TFrmMain::FormCreate);
    ServeRows(300);
    form_->Perform(&TFrmMain::FormShow);
    // Ticks, clicks and menu commands arrive while refreshes handle their events.
    Child<QTimer>("Timer1")->setInterval(1);
    Child<QCheckBox>("CheckBox1")->click();
    QVERIFY(Child<QTimer>("Timer1")->isActive());
    const int queries = FakeTcpTable().SizeQueries;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer clicks;
    connect(&clicks, &QTimer::timeout, this, [&] {
      if (elapsed.elapsed() < 400) {
        Child<QPushButton>("ButtonReload")->click();
        Item("N2")->trigger();
        return;
      }
      clicks.stop();
      if (Child<QCheckBox>("CheckBox1")->isChecked()) Child<QCheckBox>("CheckBox1")->click();
    });
    clicks.start(2);
    QTRY_VERIFY_WITH_TIMEOUT(!clicks.isActive(), 30000);
    QVERIFY(!Child<QTimer>("Timer1")->isActive());
    QTRY_VERIFY(!form_->Refreshing());
    QVERIFY(FakeTcpTable().SizeQueries > queries + 1);
    // Each refresh fills the table it sized before the next one sizes it again.
    QCOMPARE(FakeTcpTable().Fills, FakeTcpTable().SizeQueries);
    QCOMPARE(window_->Model().rowCount(), 300);
  }

  // SIGTERM or SIGINT closes the window at any moment: while it waits for events, inside a
  // refresh (which stops), before it was first shown (it is then never shown), and over an open
  // error box (which closes too). The program then leaves its event loop as after the close box.
  void endRequestClosesTheWindow_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("moment");
    QTest::newRow("SIGINT while idle") << SIGINT << QStringLiteral("idle");
    QTest::newRow("SIGTERM while idle") << SIGTERM << QStringLiteral("idle");
    QTest::newRow("SIGTERM during a refresh") << SIGTERM << QStringLiteral("refresh");
    QTest::newRow("SIGTERM before the first show") << SIGTERM << QStringLiteral("before show");
    QTest::newRow("SIGINT over the error box") << SIGINT << QStringLiteral("error box");
  }
  void endRequestClosesTheWindow() {
    QFETCH(int, signal);
    QFETCH(QString, moment);
    struct sigaction before {};
    QCOMPARE(::sigaction(signal, nullptr, &before), 0);
    auto termination = std::make_unique<TTerminationSignals>();
    connect(termination.get(), &TTerminationSignals::Requested, window_.get(),
            &TFrmMainWindow::EndProgram);
    const auto raise = [signal] { ::raise(signal); };
    if (moment == QLatin1String("before show")) {
      rowsAtCreation_ = 2000;
      raise();
      TShowWatcher shows(*window_, [] {});
      QVERIFY(!form_->CreateAndShow());
      QVERIFY(form_->Closed());
      QCOMPARE(shows.Count, 0);
      QCOMPARE(FakeTcpTable().SizeQueries, 0);  // the refresh ended at its first event pass
      QCOMPARE(window_->Model().rowCount(), 0);
    } else {
      Start();
      ServeRows(2000);
      QVERIFY(window_->isVisible());
      QVERIFY(!form_->Closed());
      if (moment == QLatin1String("idle")) {
        raise();
        QTRY_VERIFY(form_->Closed());
      } else if (moment == QLatin1String("refresh")) {
        QTimer::singleShot(0, this, raise);
        form_->Perform(&TFrmMain::ButtonReloadClick);
        QVERIFY(form_->Closed());
        QVERIFY(!form_->Refreshing());
        QVERIFY(window_->Model().rowCount() < 2000);
      } else {
        bool stillOpen = false;
        QTimer::singleShot(0, this, raise);
        // A guard against a hang should the box stay open; it fails the test.
        QTimer::singleShot(10000, this, [&stillOpen] {
          if (QWidget* box = QApplication::activeModalWidget()) {
            stillOpen = true;
            box->close();
          }
        });
        window_->ShowError("数据库打不开");  // returns when the box has closed
        QVERIFY(!stillOpen);
        QVERIFY(form_->Closed());
      }
    }
    QVERIFY(!window_->isVisible());
    form_->Perform(&TFrmMain::Timer1Timer);  // nothing runs after the window closed
    QVERIFY(!form_->Refreshing());

    // Once the object is gone, the signal's previous disposition is back.
    termination.reset();
    struct sigaction current {};
    QCOMPARE(::sigaction(signal, nullptr, &current), 0);
    QVERIFY(current.sa_handler == before.sa_handler);
  }

  // A signal that the program's starter set to be ignored (nohup, a background job) stays so.
  void ignoredSignalStaysIgnored() {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGINT, &ignore, &previous), 0);
    bool requested = false;
    {
      TTerminationSignals termination;
      connect(&termination, &TTerminationSignals::Requested, this, [&] { requested = true; });
      ::raise(SIGINT);
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    }
    struct sigaction current {};
    QCOMPARE(::sigaction(SIGINT, &previous, &current), 0);
    QVERIFY(current.sa_handler == SIG_IGN);
    QVERIFY(!requested);
  }

  void closingDuringARefreshDoesNotCrash() {
    Start();
    ServeRows(2000);
    QTimer::singleShot(0, Child<QPushButton>("Button1"), &QPushButton::click);
    form_->Perform(&TFrmMain::ButtonReloadClick);
    QVERIFY(!window_->isVisible());
    QVERIFY(!form_->Refreshing());
    QVERIFY(window_->Model().rowCount() < 2000);
  }

  void updatePageThroughTheSeam() {
    Start();
    QTest::mouseClick(Child<QPushButton>("Button2"), Qt::LeftButton);
    QCOMPARE(launcher_.Urls.size(), std::size_t{1});
    QCOMPARE(launcher_.Urls[0].toString(),
             QString::fromLatin1(UpdateUrlPrefix) + "Quorvex1.0.20180126");
    QCOMPARE(launcher_.Urls[0].scheme(), QStringLiteral("http"));
    QCOMPARE(launcher_.Urls[0].query(), QStringLiteral("v=Quorvex1.0.20180126"));
  }

  void locateThroughTheSeam_data() {
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QStringList>("started");
    const QString home = QDir::homePath();
    QTest::newRow("file manager answers")
        << true << QStringLiteral("/opt/a b/程序") << QStringLiteral("ShowItems")
        << QStringLiteral("file:///opt/a%20b/%E7%A8%8B%E5%BA%8F") << QStringList();
    QTest::newRow("no file manager")
        << false << QStringLiteral("/opt/a b/程序") << QStringLiteral("ShowItems")
        << QStringLiteral("file:///opt/a%20b/%E7%A8%8B%E5%BA%8F")
        << QStringList({"xdg-open", "/opt/a b"});
    QTest::newRow("shell characters stay text")
        << false << QStringLiteral("/tmp/$(touch x);rm/x y") << QStringLiteral("ShowItems")
        << QStringLiteral("file:///tmp/$(touch%20x);rm/x%20y")
        << QStringList({"xdg-open", "/tmp/$(touch x);rm"});
    // A row without a path has nothing to show: the command is disabled.
    QTest::newRow("empty path") << false << QString() << QString() << QString() << QStringList();
  }
  void locateThroughTheSeam() {
    QFETCH(bool, answers);
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(QString, uri);
    QFETCH(QStringList, started);
    Start();
    launcher_.FileManagerAnswers = answers;
    connections::TConnectionRow row;
    row.SubItems[10] = path.toStdString();
    window_->AddRow(std::move(row));
    Item("N3")->trigger();
    QVERIFY(launcher_.Calls.empty());  // nothing selected
    Child<QTableView>("ListViewIPaddress")->selectRow(0);
    Item("N3")->trigger();
    if (method.isEmpty()) {
      QVERIFY(launcher_.Calls.empty());
      return;
    }
    QCOMPARE(launcher_.Calls.size(), std::size_t{1});
    QCOMPARE(launcher_.Calls[0].Method, method);
    QCOMPARE(launcher_.Calls[0].Uris, QStringList{uri});
    QStringList actual;
    for (const auto& [program, arguments] : launcher_.Started) actual << program << arguments;
    QCOMPARE(actual, started);
  }

  QTableView* List() { return Child<QTableView>("ListViewIPaddress"); }
  std::string KeyOfRow(int row) {
    const auto& r = window_->Model().Rows().at(static_cast<std::size_t>(row));
    return r.Caption + " " + r.SubItems[3] + ":" + r.SubItems[4] + " " + r.SubItems[6] + ":" +
           r.SubItems[7];
  }
  // Answers the next modal box from the event loop: its object name and text, then `button`.
  // `button`: "Esc", "default" (Enter), or a button's object name. The box's name and text land
  // in boxName_ and boxText_.
  void AnswerNextBox(const QString& button) {
    boxName_.clear();
    boxText_.clear();
    QTimer::singleShot(0, this, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      boxName_ = box->objectName();
      boxText_ = box->text();
      if (button == QStringLiteral("Esc")) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (button == QStringLiteral("default")) {
        QTest::keyClick(box, Qt::Key_Return);
      } else {
        box->findChild<QPushButton*>(button)->click();
      }
    });
  }

  // The question names the image name and the PIDs; Esc, the default button and "取消" end
  // nothing; only "结束进程" does.
  void endProcessAsksFirst() {
    rowsAtCreation_ = 3;
    Start();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const std::string name = window_->Model().Rows()[0].SubItems[0];
    processes_.Running = {{501, name, 1}, {502, name, 1}, {503, name + "x", 1}};
    QVERIFY(!Item("N1")->isEnabled());  // nothing selected
    List()->setFocus();
    List()->selectRow(1);
    QVERIFY(Item("N1")->isEnabled());
    // Esc, the default button and "取消" end nothing; only "结束进程" does.
    const std::pair<QString, bool> answers[] = {{QStringLiteral("Esc"), false},
                                                {QStringLiteral("default"), false},
                                                {QStringLiteral("ConfirmNo"), false},
                                                {QStringLiteral("ConfirmYes"), true}};
    for (const auto& [answer, ends] : answers) {
      const int queries = FakeTcpTable().SizeQueries;
      AnswerNextBox(answer);
      QTest::keyClick(List(), Qt::Key_Delete);  // the same command as the menu item
      QCOMPARE(boxName_, QStringLiteral("ConfirmBox"));
      QVERIFY2(boxText_.contains(QString::fromStdString("“" + name + "”")), qPrintable(boxText_));
      QVERIFY2(boxText_.contains(QStringLiteral("2 个进程（PID: 501, 502）")),
               qPrintable(boxText_));
      if (ends) {
        QCOMPARE(processes_.Ended, (std::vector<std::uint32_t>{501, 502}));
        QCOMPARE(FakeTcpTable().SizeQueries, queries + 1);  // rebuilt
        QVERIFY(
            Child<TElidedLabel>("StatusPanel0")->text().contains(QStringLiteral("已结束 2 个")));
      } else {
        QVERIFY2(processes_.Ended.empty(), qPrintable(answer));
        QCOMPARE(FakeTcpTable().SizeQueries, queries);
      }
    }
  }

  // The commands that need a row wait for one; "定位文件路径" also for a path.
  void commandsNeedARow() {
    Start();
    QVERIFY(!Item("N1")->isEnabled());
    QVERIFY(!Item("N3")->isEnabled());
    QVERIFY(Item("N2")->isEnabled());
    connections::TConnectionRow withPath, withoutPath;
    withPath.SubItems[10] = "/usr/bin/tool";
    window_->AddRow(std::move(withPath));
    window_->AddRow(std::move(withoutPath));
    List()->selectRow(0);
    QVERIFY(Item("N1")->isEnabled());
    QVERIFY(Item("N3")->isEnabled());
    List()->selectRow(1);
    QVERIFY(Item("N1")->isEnabled());
    QVERIFY(!Item("N3")->isEnabled());
    List()->clearSelection();
    QVERIFY(!Item("N1")->isEnabled());
  }

  // Rows appear above the selected one between two refreshes: the selection, the current row and
  // the top row of the view stay on the same connections.
  void refreshKeepsTheUsersPlace() {
    rowsAtCreation_ = 400;
    Start();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTableView* list = List();
    list->setFocus();
    list->setCurrentIndex(window_->Model().index(200, 3));  // selects row 200
    list->scrollTo(window_->Model().index(150, 0), QAbstractItemView::PositionAtTop);
    const int top = list->rowAt(0);
    QVERIFY(top > 100);
    const std::string selectedKey = KeyOfRow(200), topKey = KeyOfRow(top);

    // 60 new connections ahead of the others in table order.
    std::vector<connections::MIB_TCPROW_OWNER_PID> rows;
    for (int i = 0; i < 60; ++i) {
      rows.push_back(MakeTcpRow(Other(), "10.0.0.4", static_cast<std::uint16_t>(30000 + i),
                                "8.8." + std::to_string(i) + ".1", 443));
    }
    rows.insert(rows.end(), FakeTcpTable().Rows.begin(), FakeTcpTable().Rows.end());
    FakeTcpTable().Rows = rows;
    QTest::keyClick(window_.get(), Qt::Key_F5);
    QCOMPARE(window_->Model().rowCount(), 460);

    const QModelIndexList selected = list->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), 260);
    QCOMPARE(KeyOfRow(260), selectedKey);
    QCOMPARE(list->currentIndex(), window_->Model().index(260, 3));
    QCOMPARE(list->rowAt(0), top + 60);
    QCOMPARE(KeyOfRow(list->rowAt(0)), topKey);

    // Down goes on from the kept row, not from the top.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 261);
    // Home and End reach the first and the last row.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex().row(), 459);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(list->selectionModel()->isRowSelected(0, QModelIndex()));
  }

  // A width the user dragged a column to survives the refreshes that fit the others.
  void draggedColumnWidthIsKept() {
    rowsAtCreation_ = 5;
    Start();
    QHeaderView* header = List()->horizontalHeader();
    // Drag the right edge of the section 100 pixels to the right.
    const int edge = header->sectionViewportPosition(10) + header->sectionSize(10) - 1;
    const int wanted = header->sectionSize(10) + 100;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 50, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 100, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 100, y));
    QCOMPARE(header->sectionSize(10), wanted);
    const int other = header->sectionSize(7);
    FakeTcpTable().Rows.push_back(
        MakeTcpRow(Other(), "10.0.0.5", 1, "123.234.111.222", 443));  // a wider remote address
    form_->Perform(&TFrmMain::ButtonReloadClick);
    QCOMPARE(header->sectionSize(10), wanted);
    QVERIFY(header->sectionSize(7) > other);  // the others still follow their cells
  }

  // With no rows at all, as at start, and with cells shorter than their captions.
  void captionsAreNeverCut() {
    Start();
    QHeaderView* header = List()->horizontalHeader();
    const int margin = List()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (const int rows : {0, 1}) {
      if (rows == 1) {
        FakeTcpTable().Rows = {MakeTcpRow(Other(), "1.1.1.1", 1, "2.2.2.2", 2)};
        form_->Perform(&TFrmMain::ButtonReloadClick);
      }
      for (int c = 0; c < 12; ++c) {
        const QString caption = window_->Model().headerData(c, Qt::Horizontal).toString();
        const int needed = header->fontMetrics().horizontalAdvance(caption) + 2 * margin;
        QVERIFY2(header->sectionSize(c) >= needed,
                 qPrintable(QStringLiteral("%1 rows, column %2 (%3): %4 < %5")
                                .arg(rows)
                                .arg(c)
                                .arg(caption)
                                .arg(header->sectionSize(c))
                                .arg(needed)));
      }
    }
  }

  // Connections to this machine hidden by the filter: the empty list says so and how to show them.
  void emptyListExplainsTheFilter() {
    form_->Perform(&TFrmMain::FormCreate);
    FakeTcpTable().Rows = {MakeTcpRow(Other(), "127.0.0.1", 1, "127.0.0.1", 80),
                           MakeTcpRow(Other(), "127.0.0.1", 2, "127.3.4.5", 81),
                           MakeTcpRow(Other(), "127.0.0.1", 3, "127.10.20.30", 82)};
    form_->Perform(&TFrmMain::FormShow);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* hint = Child<QLabel>("EmptyListHint");
    QCOMPARE(window_->Model().rowCount(), 0);
    QVERIFY(hint->isVisible());
    QVERIFY2(hint->text().contains(QStringLiteral("3 个连接到本机的连接已隐藏")),
             qPrintable(hint->text()));
    QVERIFY(hint->text().contains(QStringLiteral("只显示远程连接")));
    Child<QCheckBox>("CheckBoxRemote")->click();
    QCOMPARE(window_->Model().rowCount(), 3);
    QVERIFY(!hint->isVisible());
  }

  // At its minimum size nothing overlaps: the right-hand buttons stop short of the check box and
  // of the find field, and the status bar still shows both panels.
  void minimumSizeOverlapsNothing() {
    window_->SetStatusPanelText(1, "数据库版本:2024年01月01日");
    Start();
    QVERIFY(window_->minimumWidth() > 0);
    window_->resize(300, 200);  // less than the minimum
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_COMPARE(window_->size(), window_->minimumSize());
    auto* checkBox1 = Child<QCheckBox>("CheckBox1");
    auto* button2 = Child<QPushButton>("Button2");
    auto* button1 = Child<QPushButton>("Button1");
    QTRY_VERIFY(button2->geometry().left() > checkBox1->geometry().right());
    QVERIFY(button1->geometry().left() > button2->geometry().right());
    QVERIFY(button1->geometry().right() < Child<QWidget>("Panel1")->width());
    // No two controls of the row draw on the same pixel, the find field included. A check box
    // draws its box and caption only (the design's boxes are wider than that and reach under
    // the next one).
    QList<QRect> drawn;
    QStringList names;
    for (QWidget* control :
         Child<QWidget>("Panel1")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!control->isVisible()) continue;
      drawn << QRect(control->pos(), QSize(std::min(control->width(), control->sizeHint().width()),
                                           control->height()));
      names << control->objectName();
    }
    QCOMPARE(names.size(), 6);
    for (qsizetype i = 0; i < drawn.size(); ++i) {
      for (qsizetype j = i + 1; j < drawn.size(); ++j) {
        QVERIFY2(!drawn[i].intersects(drawn[j]), qPrintable(names[i] + " / " + names[j]));
      }
    }
    auto* panel1 = Child<TElidedLabel>("StatusPanel1");
    QVERIFY(panel1->isVisible());
    QVERIFY(panel1->width() >= 100);
    QVERIFY(!panel1->shownText().isEmpty());
  }

  void buttonsAndBoxesHaveTooltips() {
    for (const char* name : {"ButtonReload", "CheckBoxRemote", "CheckBox1", "Button2", "Button1"}) {
      QVERIFY2(!Child<QWidget>(name)->toolTip().isEmpty(), name);
    }
  }

  // "软件更新" without a browser, and "定位文件路径" without a file manager or xdg-open: a box says
  // so.
  void missingDesktopProgramsAreReported() {
    rowsAtCreation_ = 1;
    Start();
    launcher_.BrowserInstalled = false;
    AnswerNextBox(QStringLiteral("default"));
    Child<QPushButton>("Button2")->click();
    QCOMPARE(boxName_, QStringLiteral("NoticeBox"));
    QVERIFY(boxText_.contains(QStringLiteral("浏览器")));

    launcher_.FileManagerAnswers = false;
    launcher_.XdgOpenInstalled = false;
    List()->selectRow(0);
    AnswerNextBox(QStringLiteral("default"));
    Item("N3")->trigger();
    QCOMPARE(boxName_, QStringLiteral("NoticeBox"));
    QVERIFY(boxText_.contains(QStringLiteral("文件管理器")));
  }

  // A task posted from another thread runs on the window's thread, from its event loop.
  void postedTasksRunOnTheWindowsThread() {
    Make();
    std::thread::id ranOn;
    std::thread poster(
        [&] { window_->PostToWindowThread([&] { ranOn = std::this_thread::get_id(); }); });
    poster.join();
    QCOMPARE(ranOn, std::thread::id());
    QTRY_COMPARE(ranOn, std::this_thread::get_id());
  }

  // A second start's request brings the window to the front, restored from minimised.
  void raiseRequestRestoresTheWindow() {
    Start();
    QTemporaryDir folder;
    const QString path = RaiseSocketPath((folder.path() + "/Zentarok.lock").toStdString(),
                                         QStringLiteral("Zentarok"));
    QCOMPARE(path, folder.path() + "/Zentarok.raise");
    TRaiseRequests requests(path);
    QVERIFY(requests.Listening());
    connect(&requests, &TRaiseRequests::Requested, window_.get(), &TFrmMainWindow::BringToFront);
    window_->showMinimized();
    QTRY_VERIFY(window_->isMinimized());
    std::atomic<int> answered{-1};
    std::thread second([&] { answered = RequestRaise(path) ? 1 : 0; });
    QTRY_VERIFY(answered.load() != -1);
    second.join();
    QCOMPARE(answered.load(), 1);
    QTRY_VERIFY(!window_->isMinimized());
    QVERIFY(window_->isVisible());
    QVERIFY(!RequestRaise(folder.path() + "/nobody.raise"));  // no instance: no answer
  }

  void errorInACreationStepShowsTheBoxAndTheWindow() {
    addLocalAddresses_ = [](std::vector<std::string>&) {
      throw std::runtime_error("地址查询失败");
    };
    Make();
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    Start();
    QCOMPARE(title, QStringLiteral("Zentarok"));
    QCOMPARE(text, QStringLiteral("地址查询失败"));
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY(window_->isVisible());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Zentarok1.0.20180126"));
    QVERIFY(Child<TElidedLabel>("StatusPanel1")->text().isEmpty());  // steps e and f did not run
    QVERIFY(!database_->QQWryLoaded());
  }
};

}  // namespace quorvex::app

QTEST_MAIN(quorvex::app::FrmMainWindowTest)
#include "frm_main_window_test.moc"
