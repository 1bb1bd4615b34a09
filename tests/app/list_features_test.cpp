// The list's own tools, offscreen over a fake table: sorting by caption clicks, the find field,
// the marking of changes, copying and exporting the rows shown, the optional byte columns and the
// host names from a fake resolver.
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/frm_main.h"
#include "app/qt/connection_table_model.h"
#include "app/qt/frm_main_window.h"
#include "geo/location_db.h"
#include "net/reverse_lookup.h"
#include "tests/app/fake_tcp_table.h"
#include "tests/app/recording_launcher.h"
#include "tests/support/csv_records.h"

namespace quorvex::app {

using connections::TRowMark;
using testing::FakeTcpTable;
using testing::MakeTcpRow;

namespace {

// Each fake row is owned by this process's parent id, so the rows point at a process other than
// the test itself.
std::uint32_t Other() {
  return static_cast<std::uint32_t>(::getppid());
}

// Knows a few names; every lookup returns at once.
class TableResolver final : public net::THostNameResolver {
 public:
  std::optional<std::string> LookUp(std::uint32_t address) override {
    const unsigned char* octets = reinterpret_cast<const unsigned char*>(&address);
    if (octets[0] == 9) return "nine-" + std::to_string(octets[3]) + ".example";
    return std::nullopt;
  }
};

// Never answers until the test ends.
class SilentResolver final : public net::THostNameResolver {
 public:
  // The call is counted before it blocks, so the test can see that a lookup has started while it
  // is still stuck. It returns only after Release, and by then the window is gone.
  std::optional<std::string> LookUp(std::uint32_t) override {
    std::unique_lock lock(mutex_);
    ++calls_;
    released_.wait(lock, [this] { return release_; });
    return "late.example";
  }
  // The flag is set under the mutex so a waiter that checks the predicate cannot miss it. The
  // notify comes after the lock is dropped, and it wakes every blocked lookup.
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }
  // Reads the count under the same mutex that LookUp uses to increment it, because lookups block
  // on threads other than the one polling here.
  int Calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  // Once set, this stays true, so any LookUp that arrives after Release returns at once.
  bool release_ = false;
  int calls_ = 0;
};

}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it. initTestCase
// runs once before all of them.
class ListFeaturesTest : public QObject {
  Q_OBJECT

 private:
  // Holds the example location database written once for all tests, plus the files the export test
  // writes.
  QTemporaryDir folder_;
  testing::TRecordingLauncher launcher_;
  std::unique_ptr<geo::TLocationDatabase> database_;
  std::unique_ptr<TFrmMainWindow> window_;
  // The form is built over references to the window and the database. Make and cleanup therefore
  // drop it first, before either of those is replaced or freed.
  std::unique_ptr<TFrmMain> form_;

  // Finds a widget or action by its object name. It aborts the whole run when the name is missing,
  // so a renamed child fails loudly instead of crashing on null.
  template <typename T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
  }

  // Builds a fresh window and form over the same settings, which is how tests act out "the next
  // run". It does not call FormCreate; the callers that need it call it themselves.
  void Make() {
    form_.reset();
    window_ = std::make_unique<TFrmMainWindow>(launcher_);
    database_ = std::make_unique<geo::TLocationDatabase>();
    TFrmMain::TServices services{
        [](std::vector<std::string>&) {},
        [] { return std::string("qvxhost"); },
        [] { testing::InstallFakeTcpTable(); },
        [this] { return folder_.filePath(QStringLiteral("QQWry.Dat")).toStdString(); },
    };
    // The services hand the form a hook that installs the fake TCP table and a path to the example
    // database in the temporary folder.
    form_ = std::make_unique<TFrmMain>(*window_, *database_, services);
    window_->Bind(*form_);
  }

  // Runs the reload button's handler. Each run reads the fake table once, which
  // FakeTcpTable().Fills counts.
  void Refresh() { form_->Perform(&TFrmMain::ButtonReloadClick); }

  // Reads the display text through the model, whose rows follow the current sort and find filter,
  // not the table order.
  QString Cell(int row, int column) {
    const QAbstractItemModel& model = window_->Model();
    return model.data(model.index(row, column)).toString();
  }

  QStringList Column(int column) {
    QStringList cells;
    for (int row = 0; row < window_->Model().rowCount(); ++row) cells << Cell(row, column);
    return cells;
  }

  // Clicks 5 pixels inside the section's left edge, at mid height. Positions are in viewport
  // coordinates, so a scrolled header still hits the right caption.
  void ClickCaption(int section) {
    QHeaderView* header = window_->List().horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
  }

 private slots:
  void initTestCase() {
    // Test mode points QStandardPaths at test locations, so the settings the tests clear and write
    // stay away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(folder_.isValid());
    testing::WriteExampleDatabase(folder_.filePath(QStringLiteral("QQWry.Dat")).toStdString());
  }

  // Clearing the settings and the fake table gives every test default columns, default toggles and
  // no rows from an earlier test.
  void init() {
    QSettings(QStringLiteral("quorvex"), QStringLiteral("quorvex")).clear();
    FakeTcpTable() = {};
    Make();
    form_->Perform(&TFrmMain::FormCreate);
  }

  void cleanup() {
    form_.reset();
    window_.reset();
    database_.reset();
  }

  // The model tester checks the model's signals and indexes for consistency through every sort and
  // refresh below.
  void captionClicksSortAndReturnToTableOrder() {
    QAbstractItemModelTester tester(&window_->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    FakeTcpTable().Rows = {
        MakeTcpRow(Other(), "10.0.0.5", 1, "10.0.0.9", 9),
        MakeTcpRow(Other(), "10.0.0.5", 2, "9.0.0.1", 100),
        MakeTcpRow(Other(), "10.0.0.5", 3, "192.168.0.1", 10),
    };
    window_->ShowCentred();
    Refresh();
    const QStringList tableOrder = {"9", "100", "10"};
    QCOMPARE(Column(8), tableOrder);

    ClickCaption(8);  // the remote port: numbers, not texts
    // Ports 9, 100 and 10 sort as numbers to 9, 10, 100. As text they would sort to 10, 100, 9.
    QCOMPARE(Column(8), QStringList({"9", "10", "100"}));
    ClickCaption(8);
    QCOMPARE(Column(8), QStringList({"100", "10", "9"}));
    // The order holds across a refresh.
    Refresh();
    QCOMPARE(Column(8), QStringList({"100", "10", "9"}));
    // The third click on the same caption leaves sorting altogether. Ascending, descending, then
    // table order again.
    ClickCaption(8);
    QCOMPARE(Column(8), tableOrder);
    QVERIFY(!window_->List().horizontalHeader()->isSortIndicatorShown());

    ClickCaption(7);  // the remote address, by its value
    QCOMPARE(Column(7), QStringList({"9.0.0.1", "10.0.0.9", "192.168.0.1"}));
    // The selection that the window's commands read follows the row, wherever it is shown.
    window_->List().selectRow(0);
    QVERIFY(window_->RowSelected(1));
    QVERIFY(!window_->RowSelected(0));
  }

  void findKeepsMatchingRowsAndCountsThem() {
    FakeTcpTable().Rows = {
        MakeTcpRow(Other(), "10.0.0.5", 1, "9.9.9.9", 443),
        MakeTcpRow(Other(), "10.0.0.5", 2, "0.1.2.3", 80),
        MakeTcpRow(Other(), "10.0.0.5", 3, "9.9.9.9", 8443, 8),
    };
    window_->ShowCentred();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Refresh();
    // The count of table reads is taken here, so the check below proves that typing in the find
    // field only filters rows already read.
    const int tableReads = FakeTcpTable().Fills;
    auto* find = Child<QLineEdit>("EditFind");
    auto* status = Child<QLabel>("StatusFind");
    QVERIFY(!status->isVisible());

    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(find->hasFocus());
    QTest::keyClicks(find, QStringLiteral("443"));  // a port; 8443 holds it too
    QCOMPARE(Column(8), QStringList({"443", "8443"}));
    QVERIFY(status->isVisible());
    // The status shows the 2 matching rows out of the 3 read.
    QCOMPARE(status->text(), QStringLiteral("匹配 2 / 3"));
    find->setText(QStringLiteral("close-WAIT"));  // a state, in any case
    // Only the third row was made with a different state, and it alone matches this text.
    QCOMPARE(Column(8), QStringList({"8443"}));
    find->setText(QStringLiteral("未知"));  // a location
    QCOMPARE(Column(8), QStringList({"443", "8443"}));
    QCOMPARE(FakeTcpTable().Fills, tableReads);  // typing reads no table

    // It combines with the remote-only box: a refresh keeps applying it.
    Refresh();
    QCOMPARE(Column(8), QStringList({"443", "8443"}));
    // Escape clears the field, restores all three rows and hides the count.
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(find->text().isEmpty());
    QCOMPARE(window_->Model().rowCount(), 3);
    QVERIFY(!status->isVisible());
  }

  void changesAreMarkedForOneRefresh() {
    // Rows differ only in local port, shown in column 5, and state, so marks() can label each row
    // by its port.
    const auto row = [](std::uint16_t port, std::uint32_t state = 5) {
      return MakeTcpRow(Other(), "10.0.0.5", port, "9.9.9.9", 443, state);
    };
    FakeTcpTable().Rows = {row(1), row(2), row(3)};
    Refresh();
    // Returns an empty list whenever a row's colour and its mark disagree, so the comparison after
    // it fails.
    const auto marks = [this] {
      QStringList marked;
      const TConnectionTableModel& model = window_->Model();
      for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant background = model.data(model.index(r, 0), Qt::BackgroundRole);
        const char* mark = model.ShownMark(r) == TRowMark::Appeared       ? "new"
                           : model.ShownMark(r) == TRowMark::StateChanged ? "state"
                           : model.ShownMark(r) == TRowMark::Disappeared  ? "gone"
                                                                          : "-";
        // A mark always has its colour and no colour is shown without one.
        if (background.isValid() != (model.ShownMark(r) != TRowMark::None)) return QStringList();
        marked << Cell(r, 5) + ":" + mark;
      }
      return marked;
    };
    QCOMPARE(marks(), QStringList({"1:-", "2:-", "3:-"}));
    FakeTcpTable().Rows = {row(1), row(3, 8), row(4)};
    Refresh();
    // Port 2 left, 3 changed state and 4 appeared. The gone row stays shown, in its place, for
    // this one refresh.
    QCOMPARE(marks(), QStringList({"1:-", "2:gone", "3:state", "4:new"}));
    Refresh();
    // A refresh with no change clears every mark and drops the gone row 2.
    QCOMPARE(marks(), QStringList({"1:-", "3:-", "4:-"}));
    FakeTcpTable().Rows = {row(1), row(4)};
    Refresh();
    QCOMPARE(marks(), QStringList({"1:-", "3:gone", "4:-"}));
    // The window's commands see only the refresh's rows, never a gone one.
    QCOMPARE(window_->RowCount(), std::size_t{2});

    // Off: no colour at all; on again, the next refresh is a new baseline.
    Child<QAction>("MarkChanges")->setChecked(false);
    // Unchecking removes the colour at once, without waiting for a refresh.
    QVERIFY(!window_->Model().data(window_->Model().index(1, 0), Qt::BackgroundRole).isValid());
    FakeTcpTable().Rows = {row(5)};
    Refresh();
    Child<QAction>("MarkChanges")->setChecked(true);
    FakeTcpTable().Rows = {row(5), row(6)};
    Refresh();
    // Port 6 is new since the refresh made while marking was off, yet it is not marked. The first
    // refresh after turning marking on only sets the baseline.
    QCOMPARE(marks(), QStringList({"5:-", "6:-"}));
    FakeTcpTable().Rows = {row(6)};
    Refresh();
    QCOMPARE(marks(), QStringList({"5:gone", "6:-"}));
  }

  // The view's rows are in the sort's order with the gone rows among them, not in table order:
  // a refresh keeps the selection and the current row on their connection all the same, and the
  // commands that act on the selection see that connection.
  void refreshKeepsThePlaceInASortedListWithGoneRows() {
    const auto row = [](std::uint16_t port) {
      return MakeTcpRow(Other(), "10.0.0.5", port, "9.9.9.9", 443);
    };
    FakeTcpTable().Rows = {row(1), row(2), row(3), row(4), row(5)};
    window_->ShowCentred();
    Refresh();
    ClickCaption(5);
    // Two clicks on the local port caption give the descending order.
    ClickCaption(5);  // the local port, descending
    QCOMPARE(Column(5), QStringList({"5", "4", "3", "2", "1"}));
    QTableView& list = window_->List();
    // In the order 5, 4, 3, 2, 1, shown row 3 is port 2.
    list.setCurrentIndex(window_->Model().index(3, 2));  // selects the row of port 2
    auto* endProcesses = Child<QAction>("N1");
    QVERIFY(endProcesses->isEnabled());

    FakeTcpTable().Rows = {row(1), row(2), row(3), row(5), row(6)};  // 4 goes, 6 comes
    Refresh();
    // The new port 6 goes first and gone port 4 keeps its place. That shifts port 2 from shown row
    // 3 to shown row 4.
    QCOMPARE(Column(5), QStringList({"6", "5", "4", "3", "2", "1"}));
    QCOMPARE(window_->Model().ShownMark(2), TRowMark::Disappeared);
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(Cell(selected[0].row(), 5), QStringLiteral("2"));
    QCOMPARE(list.currentIndex(), window_->Model().index(4, 2));
    QVERIFY(window_->RowSelected(1));  // table order: 1, 2, 3, 5, 6
    QVERIFY(!window_->RowSelected(0) && !window_->RowSelected(2));
    QVERIFY(endProcesses->isEnabled());

    // A gone row has no process left: selected alone, it leaves the commands disabled.
    list.selectRow(2);
    // With only the gone row selected, both N1 and N3 turn off.
    QVERIFY(!endProcesses->isEnabled());
    QVERIFY(!Child<QAction>("N3")->isEnabled());
  }

  void marksTakeTheirColoursFromThePalette() {
    FakeTcpTable().Rows = {MakeTcpRow(Other(), "10.0.0.5", 1, "9.9.9.9", 443)};
    Refresh();
    // The second row is new on this refresh, so shown row 1 carries the appeared mark.
    FakeTcpTable().Rows.push_back(MakeTcpRow(Other(), "10.0.0.5", 2, "9.9.9.9", 443));
    Refresh();
    const TConnectionTableModel& model = window_->Model();
    // One light base and one dark base. For each, the mark colour must stay green-dominant and
    // stay on the same side of mid lightness as the base.
    for (const QColor& base : {QColor(255, 255, 255), QColor(30, 30, 30)}) {
      QPalette palette = window_->palette();
      palette.setColor(QPalette::Base, base);
      window_->setPalette(palette);
      const QColor added = model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>();
      // Green over the base, still as light or as dark as the base is.
      QVERIFY(added.green() > added.red() && added.green() > added.blue());
      QCOMPARE(added.lightnessF() > 0.5, base.lightnessF() > 0.5);
    }
  }

  void copyAndExportGiveExactlyTheRowsShown() {
    FakeTcpTable().Rows = {
        MakeTcpRow(Other(), "10.0.0.5", 1, "9.9.9.9", 443),
        MakeTcpRow(Other(), "10.0.0.5", 2, "0.1.2.3", 80),
        MakeTcpRow(Other(), "10.0.0.5", 3, "9.9.9.7", 22),
    };
    window_->ShowCentred();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Refresh();
    ClickCaption(8);                                 // ports 22, 80, 443
    Child<QLineEdit>("EditFind")->setText("9.9.9");  // 22, 443
    QTableView& list = window_->List();
    list.selectAll();
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    // One caption line plus the two shown rows, with 12 tab-separated cells each.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("PID\t程序名称\t协议")));
    QCOMPARE(lines[1].split('\t').size(), 12);
    QCOMPARE(lines[1].split('\t')[8], QStringLiteral("22"));
    QCOMPARE(lines[2].split('\t')[8], QStringLiteral("443"));

    const QString csvPath = folder_.filePath(QStringLiteral("rows.csv"));
    const QString jsonPath = folder_.filePath(QStringLiteral("rows.json"));
    QString error;
    QVERIFY(window_->ExportShownRows(csvPath, false, &error));
    QVERIFY(window_->ExportShownRows(jsonPath, true, &error));
    QFile csvFile(csvPath);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QByteArray csv = csvFile.readAll();
    // The CSV begins with the UTF-8 byte order mark, which is dropped before parsing.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const auto records = testing::ParseCsv(csv.mid(3).toStdString());
    QFile jsonFile(jsonPath);
    QVERIFY(jsonFile.open(QIODevice::ReadOnly));
    const nlohmann::json json = nlohmann::json::parse(jsonFile.readAll().toStdString());
    // The CSV has a caption record plus two rows, while the JSON holds one object per row, keyed
    // by those captions.
    QCOMPARE(records.size(), std::size_t{3});
    QCOMPARE(json.size(), std::size_t{2});
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 12; ++c) {
        const std::string shown = Cell(r, c).toStdString();
        QCOMPARE(records[static_cast<std::size_t>(r) + 1][static_cast<std::size_t>(c)], shown);
        const std::string caption = records[0][static_cast<std::size_t>(c)];
        // Each JSON value must equal the shown text of the same cell under that cell's CSV
        // caption.
        QCOMPARE(json[static_cast<std::size_t>(r)].at(caption).get<std::string>(), shown);
      }
    }
    // A folder that cannot take the file: reported, nothing half written.
    QVERIFY(!window_->ExportShownRows(folder_.filePath(QStringLiteral("none/rows.csv")), false,
                                      &error));
    QVERIFY(!error.isEmpty());
  }

  void byteColumnsAreOptionalAndRemembered() {
    QHeaderView* header = window_->List().horizontalHeader();
    // Of the 15 model columns, the two byte columns start hidden, and byte counting is off until
    // one of them is shown.
    QCOMPARE(window_->Model().columnCount(), 15);
    QVERIFY(header->isSectionHidden(kBytesSentColumn));
    QVERIFY(header->isSectionHidden(kBytesReceivedColumn));
    QVERIFY(!window_->WantByteCounts());
    window_->SetColumnShown(kBytesReceivedColumn, true);
    QVERIFY(window_->WantByteCounts());

    // Rebuilt without clearing the settings, the new window brings back the shown received column,
    // while the sent column stays hidden.
    Make();  // the next run
    header = window_->List().horizontalHeader();
    QVERIFY(header->isSectionHidden(kBytesSentColumn));
    QVERIFY(!header->isSectionHidden(kBytesReceivedColumn));
    QCOMPARE(window_->Model().headerData(kBytesReceivedColumn, Qt::Horizontal).toString(),
             QStringLiteral("已接收"));
  }

  void hostNamesFillTheServerColumnWithoutHoldingTheList() {
    FakeTcpTable().Rows = {MakeTcpRow(Other(), "10.0.0.5", 1, "9.9.9.9", 443),
                           MakeTcpRow(Other(), "10.0.0.5", 2, "0.1.2.3", 80)};
    window_->UseHostNameResolver(std::make_shared<TableResolver>());
    Child<QAction>("ResolveHostNames")->setChecked(true);
    Refresh();
    QTRY_COMPARE(Column(6), QStringList({"nine-9.example", ""}));

    // Remembered; a resolver that never answers leaves the cells empty and the list working.
    const auto silent = std::make_shared<SilentResolver>();
    Make();
    form_->Perform(&TFrmMain::FormCreate);
    FakeTcpTable().Rows = {MakeTcpRow(Other(), "10.0.0.5", 1, "9.9.9.9", 443),
                           MakeTcpRow(Other(), "10.0.0.5", 2, "0.1.2.3", 80)};
    window_->UseHostNameResolver(silent);
    Child<QAction>("ResolveHostNames")->setChecked(false);
    // setChecked only emits when the state changes, so turning it off then on makes the toggle
    // fire with the silent resolver in place, whatever state was remembered.
    Child<QAction>("ResolveHostNames")->setChecked(true);
    // Each refresh must complete and keep both rows, even with lookups stuck in the resolver.
    for (int i = 0; i < 3; ++i) {
      Refresh();
      QCOMPARE(window_->Model().rowCount(), 2);
      QCOMPARE(Column(6), QStringList({"", ""}));
    }
    // Waits until at least one lookup is blocked, so the teardown below really happens while a
    // lookup is in flight.
    QTRY_VERIFY(silent->Calls() > 0);
    Child<QAction>("ResolveHostNames")->setChecked(false);
    QCOMPARE(Column(6), QStringList({"", ""}));
    // The window and form are destroyed while the lookup is still blocked, and only then is it let
    // go. The cleanup slot runs again after this test, and resetting empty pointers does nothing.
    cleanup();
    silent->Release();
  }
};

}  // namespace quorvex::app

// Creates the QApplication and runs the slots. The moc include supplies the Q_OBJECT code for a
// class declared in this .cpp file.
QTEST_MAIN(quorvex::app::ListFeaturesTest)
#include "list_features_test.moc"
