// Revealing a file over a real session bus (run under dbus-run-session): the file manager
// receives the exact URI; without one, xdg-open gets the folder as a single argument.
#include "app/qt/desktop_launcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QTest>
#include <utility>
#include <vector>

namespace quorvex::app {

// A file manager on its own bus connection, as a separate process would be.
class TFakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList Items, Folders;

 public slots:
  void ShowItems(const QStringList& uris, const QString&) { Items << uris; }
  void ShowFolders(const QStringList& uris, const QString&) { Folders << uris; }
};

// The real launcher, except that programs are recorded instead of started.
class TNoStartLauncher : public TSystemDesktopLauncher {
 public:
  std::vector<std::pair<QString, QStringList>> Started;
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    Started.emplace_back(program, arguments);
    return true;
  }
};

class DesktopLauncherTest : public QObject {
  Q_OBJECT

 private:
  static constexpr char kService[] = "org.freedesktop.FileManager1";
  QDBusConnection bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                       QStringLiteral("fake-file-manager"));
  TFakeFileManager fake_;

  void Serve() {
    QVERIFY(bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake_,
                                QDBusConnection::ExportAllSlots));
    QVERIFY(bus_.registerService(kService));
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(bus_.isConnected());
  }

  void cleanup() {
    bus_.unregisterService(kService);
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    fake_.Items.clear();
    fake_.Folders.clear();
  }

  void fileManagerGetsTheExactUri() {
    Serve();
    TNoStartLauncher launcher;
    RevealFile(launcher, QStringLiteral("/opt/a b/程序#1"));
    QTRY_COMPARE(fake_.Items, QStringList{"file:///opt/a%20b/%E7%A8%8B%E5%BA%8F%231"});
    QTest::qWait(200);  // the answer arrives; no fallback follows it
    QVERIFY(launcher.Started.empty());
  }

  void emptyPathShowsTheHomeFolder() {
    Serve();
    TNoStartLauncher launcher;
    RevealFile(launcher, QString());
    QTRY_COMPARE(fake_.Folders,
                 QStringList{QUrl::fromLocalFile(QDir::homePath()).toString(QUrl::FullyEncoded)});
    QVERIFY(fake_.Items.isEmpty());
  }

  void withoutFileManagerXdgOpenGetsTheFolder() {
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
    TNoStartLauncher launcher;
    RevealFile(launcher, QStringLiteral("/opt/a b/-x;rm"));
    QTRY_COMPARE(launcher.Started.size(), std::size_t{1});
    QCOMPARE(launcher.Started[0].first, QStringLiteral("xdg-open"));
    QCOMPARE(launcher.Started[0].second, QStringList{"/opt/a b"});
  }
};

}  // namespace quorvex::app

QTEST_GUILESS_MAIN(quorvex::app::DesktopLauncherTest)
#include "desktop_launcher_test.moc"
