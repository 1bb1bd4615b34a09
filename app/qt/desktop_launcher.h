// The window's two outward actions, opening an address in the browser and showing a file in the
// file manager, over a small launcher seam, so tests can record exactly what would be started.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace quorvex::app {

class IDesktopLauncher {
 public:
  virtual ~IDesktopLauncher() = default;
  // Opens the address with the desktop's handler for its scheme; false when there is none.
  virtual bool OpenUrl(const QUrl& url) = 0;
  // Calls `method` of org.freedesktop.FileManager1 with the URIs, without waiting; `done` runs
  // later with true when a file manager answered without error.
  virtual void CallFileManager(const QString& method, const QStringList& uris,
                               std::function<void(bool answered)> done) = 0;
  // Starts a program with an argument list, detached; no shell is involved. False when it could
  // not be started (not installed).
  virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
};

// The launcher of a real session: QDesktopServices, the session bus, QProcess.
class TSystemDesktopLauncher : public QObject, public IDesktopLauncher {
  Q_OBJECT
 public:
  explicit TSystemDesktopLauncher(QObject* parent = nullptr);
  bool OpenUrl(const QUrl& url) override;
  void CallFileManager(const QString& method, const QStringList& uris,
                       std::function<void(bool answered)> done) override;
  bool StartDetached(const QString& program, const QStringList& arguments) override;
};

// Shows `path` selected in its folder (FileManager1.ShowItems); an empty path shows the home
// folder (ShowFolders). Where no file manager answers, xdg-open opens the folder; where that
// cannot be started either, `failed` runs (later, from the event loop).
void RevealFile(IDesktopLauncher& launcher, const QString& path,
                std::function<void()> failed = nullptr);

}  // namespace quorvex::app
