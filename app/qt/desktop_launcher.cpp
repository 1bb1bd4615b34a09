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

bool TSystemDesktopLauncher::OpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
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

bool TSystemDesktopLauncher::StartDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

void RevealFile(IDesktopLauncher& launcher, const QString& path, std::function<void()> failed) {
  // Absolute paths only: the URI must name one file, and a folder handed to xdg-open can then
  // never begin with "-" and be taken for an option.
  const bool home = path.isEmpty();
  const QString target = home ? QDir::homePath() : QFileInfo(path).absoluteFilePath();
  const QString folder = home ? target : QFileInfo(target).absolutePath();
  const QString uri = QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
  IDesktopLauncher* const shell = &launcher;
  launcher.CallFileManager(
      home ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"), {uri},
      [shell, folder, failed = std::move(failed)](bool answered) {
        if (answered) return;
        if (!shell->StartDetached(QStringLiteral("xdg-open"), {folder}) && failed) {
          failed();
        }
      });
}

}  // namespace quorvex::app
