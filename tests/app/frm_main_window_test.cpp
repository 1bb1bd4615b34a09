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
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/frm_main.h"
#include "app/list_columns.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/termination_signals.h"
#include "geo/location_db.h"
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
    form_ = std::make_unique<TFrmMain>(*window_, *database_, services);
    window_->Bind(*form_);
  }

  void Start() { QVERIFY(CreateAndShow(*form_, *window_)); }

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
    addLocalAddresses_ = [](std::vector<std::string>& list) { list.push_back("192.168.7.9"); };
    Make();
  }

  void cleanup() {
    form_.reset();
    window_.reset();
    database_.reset();
  }

  void widgetTree() {
    struct {
      const char* name;
      QString caption;
      QRect geometry;
    } const controls[] = {
        {"ButtonReload", QStringLiteral("刷新"), {0, 1, 145, 21}},
        {"CheckBoxRemote", QStringLiteral("只显示远程连接"), {151, 1, 146, 22}},
        {"Button2", QStringLiteral("软件更新"), {653, 1, 75, 25}},
        {"Button1", QStringLiteral("退出"), {743, 1, 75, 25}},
        {"CheckBox1", QStringLiteral("5秒自动刷新"), {272, 3, 97, 17}},
    };
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    for (const auto& control : controls) {
      auto* button = Child<QAbstractButton>(control.name);
      QCOMPARE(button->text(), control.caption);
      QCOMPARE(button->geometry(), control.geometry);
      QVERIFY(button->isVisible());
    }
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
    // The design's 13 columns, then the two optional byte counts.
    QCOMPARE(list->model()->columnCount(), 15);
    for (int c = 0; c < 13; ++c) {
      const TListColumn& column = ListColumns[static_cast<std::size_t>(c)];
      QCOMPARE(list->model()->headerData(c, Qt::Horizontal).toString(),
               QString::fromUtf8(column.Caption.data(), qsizetype(column.Caption.size())));
      if (column.Width != kAutoWidth) QCOMPARE(list->columnWidth(c), column.Width);
    }
    QCOMPARE(list->model()->headerData(12, Qt::Horizontal).toString(), QString());

    auto* statusBar = Child<QStatusBar>("StatusBar1");
    QVERIFY(statusBar->isSizeGripEnabled());
    auto* panel0 = Child<QLabel>("StatusPanel0");
    auto* panel1 = Child<QLabel>("StatusPanel1");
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
  // bar's edge; it must not push the window past its design size.
  void longSummaryKeepsTheWindowSize() {
    const std::string summary =
        "数据库大小:26993799字节 数据共:1571170条  数据库版本:2026年09月16日";
    window_->SetStatusPanelText(1, summary + summary);
    window_->ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(window_->size(), QSize(850, 497));
    auto* panel1 = Child<QLabel>("StatusPanel1");
    QVERIFY(panel1->x() >= 450);
    QVERIFY(panel1->geometry().right() < window_->width());
    QCOMPARE(panel1->text(), QString::fromStdString(summary + summary));
  }

  void rightButtonsFollowTheRightEdge() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto* reload = Child<QPushButton>("ButtonReload");
    auto* button1 = Child<QPushButton>("Button1");
    auto* button2 = Child<QPushButton>("Button2");
    window_->resize(1050, 497);
    QTRY_COMPARE(button1->x(), 743 + 200);
    QCOMPARE(button2->x(), 653 + 200);
    QCOMPARE(reload->x(), 0);
    QCOMPARE(Child<QCheckBox>("CheckBox1")->x(), 272);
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
    QVERIFY(CreateAndShow(*form_, *window_));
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
    QCOMPARE(Child<QLabel>("StatusPanel1")->text(), summary);
    QVERIFY(Child<QLabel>("StatusPanel0")->text().isEmpty());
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
    QVERIFY(!list->selectionModel()->hasSelection());
    QCOMPARE(cell(0, 7), QStringLiteral("127.0.0.1"));

    // A table that cannot be read leaves the list empty (the rows of the refresh before are
    // shown as gone for one refresh while changes are marked).
    FakeTcpTable().FillAnswer = connections::ERROR_INVALID_PARAMETER;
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
        if (width != kAutoWidth) {
          QCOMPARE(list->columnWidth(c), width);
          continue;
        }
        // Qt's own measure of every cell, the header left out; a column of empty cells keeps
        // the header's smallest section.
        const int cells = std::max(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c),
                                   list->horizontalHeader()->minimumSectionSize());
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
      QVERIFY(!CreateAndShow(*form_, *window_));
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
    QTest::newRow("empty path") << false << QString() << QStringLiteral("ShowFolders")
                                << QUrl::fromLocalFile(home).toString(QUrl::FullyEncoded)
                                << QStringList({"xdg-open", home});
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
    row.SubItems[10] = " " + path.toStdString() + "\t";
    window_->AddRow(std::move(row));
    Item("N3")->trigger();
    QVERIFY(launcher_.Calls.empty());  // nothing selected
    Child<QTableView>("ListViewIPaddress")->selectRow(0);
    Item("N3")->trigger();
    QCOMPARE(launcher_.Calls.size(), std::size_t{1});
    QCOMPARE(launcher_.Calls[0].Method, method);
    QCOMPARE(launcher_.Calls[0].Uris, QStringList{uri});
    QStringList actual;
    for (const auto& [program, arguments] : launcher_.Started) actual << program << arguments;
    QCOMPARE(actual, started);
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
    QVERIFY(Child<QLabel>("StatusPanel1")->text().isEmpty());  // steps e and f did not run
    QVERIFY(!database_->QQWryLoaded());
  }
};

}  // namespace quorvex::app

QTEST_MAIN(quorvex::app::FrmMainWindowTest)
#include "frm_main_window_test.moc"
