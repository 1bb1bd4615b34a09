// Opening the update page and revealing files through the desktop's own services.
#include "app/qt/desktop_launcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace quorvex::app {

namespace {

// The file-manager interface of freedesktop.org:
// https://www.freedesktop.org/wiki/Specifications/file-manager-interface/
constexpr char kFileManagerService[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
// A file manager that hangs must not leave the reveal pending for the bus's default 25 s.
constexpr int kFileManagerTimeoutMs = 10000;

}  // namespace

TSystemDesktopLauncher::TSystemDesktopLauncher(QObject* parent) : QObject(parent) {}

void TSystemDesktopLauncher::OpenUrl(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

void TSystemDesktopLauncher::CallFileManager(const QString& method, const QStringList& uris,
                                             std::function<void(bool answered)> done) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    done(false);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                     kFileManagerService, method);
  call << uris << QString();  // no start-up notification id
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            done(!finished->isError());
          });
}

void TSystemDesktopLauncher::StartDetached(const QString& program, const QStringList& arguments) {
  QProcess::startDetached(program, arguments);
}

void RevealFile(IDesktopLauncher& launcher, const QString& path) {
  // Absolute paths only: the URI must name one file, and a folder handed to xdg-open can then
  // never begin with "-" and be taken for an option.
  const bool home = path.isEmpty();
  const QString target = home ? QDir::homePath() : QFileInfo(path).absoluteFilePath();
  const QString folder = home ? target : QFileInfo(target).absolutePath();
  const QString uri = QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
  IDesktopLauncher* const shell = &launcher;
  launcher.CallFileManager(home ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"),
                           {uri}, [shell, folder](bool answered) {
                             if (!answered) {
                               shell->StartDetached(QStringLiteral("xdg-open"), {folder});
                             }
                           });
}

}  // namespace quorvex::app
