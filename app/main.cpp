// Quorvex, the program body: one instance per user, the main window, the event loop. The exit
// status is 0 in every case, a second start included.
#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/frm_main.h"
#include "app/qt/desktop_launcher.h"
#include "app/qt/frm_main_window.h"
#include "app/qt/termination_signals.h"
#include "platform/instance_lock.h"

namespace {

void RunProgram(int& argc, char** argv) {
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
  if (quorvex::app::CreateAndShow(form, FrmMain)) QApplication::exec();
  form.Perform(&TFrmMain::FormDestroy);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const quorvex::platform::TInstanceLock instanceLock(quorvex::app::ApplicationTitle);
    using TState = quorvex::platform::TInstanceLock::TState;
    // A second start ends silently. With no safe place for the lock the program runs all the
    // same: refusing to start would let whoever can spoil that place stop us.
    if (instanceLock.State() == TState::HeldByOther) return 0;
    if (instanceLock.State() == TState::Unavailable) {
      std::fputs(
          "quorvex: no private folder for the instance lock; single-instance checking is off\n",
          stderr);
    }
    RunProgram(argc, argv);
  } catch (...) {
  }
  return 0;
}
