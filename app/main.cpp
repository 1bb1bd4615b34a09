// Quorvex, the program body: one instance per user, the main window, the event loop. The exit
// status is 0 in every case, a second start included.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <optional>
#include <string>

#include "app/frm_main.h"
#include "app/qt/desktop_launcher.h"
#include "app/qt/frm_main_window.h"
#include "app/qt/raise_requests.h"
#include "app/qt/termination_signals.h"
#include "platform/instance_lock.h"

namespace {

QString Key() {
  return QString::fromLatin1(quorvex::app::ApplicationTitle);
}

// A second start: asks the running window to come to the front, then ends.
void RaiseFirstInstance(int& argc, char** argv, const std::string& lockPath) {
  if (lockPath.empty()) return;
  QCoreApplication application(argc, argv);
  quorvex::app::RequestRaise(quorvex::app::RaiseSocketPath(lockPath, Key()));
}

void RunProgram(int& argc, char** argv, const std::string& lockPath) {
  using quorvex::app::TFrmMain;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(quorvex::app::ApplicationTitle));
  // Lets Wayland compositors and docks match the window to the desktop file and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  }
  QApplication::setWindowIcon(icon);

  quorvex::app::TSystemDesktopLauncher launcher;
  quorvex::app::TFrmMainWindow FrmMain(launcher);
  TFrmMain form(FrmMain, quorvex::app::QQWryDatabase());
  FrmMain.Bind(form);
  // SIGTERM and SIGINT close the window like its close box, so even then the program ends here,
  // with status 0.
  quorvex::app::TTerminationSignals termination;
  QObject::connect(&termination, &quorvex::app::TTerminationSignals::Requested, &FrmMain,
                   &quorvex::app::TFrmMainWindow::EndProgram);
  // Without a lock there is no private folder to listen in, so no second start can be raised.
  std::optional<quorvex::app::TRaiseRequests> raiseRequests;
  if (!lockPath.empty()) {
    raiseRequests.emplace(quorvex::app::RaiseSocketPath(lockPath, Key()));
    QObject::connect(&*raiseRequests, &quorvex::app::TRaiseRequests::Requested, &FrmMain,
                     &quorvex::app::TFrmMainWindow::BringToFront);
  }
  if (form.CreateAndShow()) QApplication::exec();
  form.Perform(&TFrmMain::FormDestroy);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    using TState = quorvex::platform::TInstanceLock::TState;
    const quorvex::platform::TInstanceLock instanceLock(quorvex::app::ApplicationTitle);
    // A second start brings the first to the front and ends. With no safe place for the lock the
    // program runs all the same: refusing to start would let whoever can spoil that place stop us.
    if (instanceLock.State() == TState::HeldByOther) {
      RaiseFirstInstance(argc, argv, instanceLock.Path());
      return 0;
    }
    if (instanceLock.State() == TState::Unavailable) {
      std::fputs(
          "quorvex: no private folder for the instance lock; single-instance checking is off\n",
          stderr);
      RunProgram(argc, argv, std::string());
    } else {
      RunProgram(argc, argv, instanceLock.Path());
    }
  } catch (...) {
  }
  return 0;
}
