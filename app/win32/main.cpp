// Quorvex on Windows, the program body: one instance per user, the main window, the message
// loop. The exit status is 0 in every case, a second start included.
#include <objbase.h>
#include <windows.h>

#include "app/frm_main.h"
#include "app/win32/frm_main_window.h"
#include "platform/instance_lock.h"

namespace {

// A second start: the running window comes to the front (restored when minimised), then this
// start ends. The starting process is the one the user just started, so the system lets it
// hand the foreground on.
void RaiseFirstInstance() {
  HWND running = FindWindowW(quorvex::app::win32::kFrmMainClassName, nullptr);
  if (running == nullptr || !IsWindowVisible(running)) return;
  if (IsIconic(running)) ShowWindowAsync(running, SW_RESTORE);
  SetForegroundWindow(running);
}

void RunProgram(HINSTANCE instance) {
  using quorvex::app::TFrmMain;
  // The shell's folder view (showing a file) needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  {
    quorvex::app::win32::TFrmMainWindow FrmMain(instance);
    TFrmMain form(FrmMain, quorvex::app::QQWryDatabase());
    FrmMain.Bind(form);
    if (form.CreateAndShow()) FrmMain.RunMessageLoop();
    form.Perform(&TFrmMain::FormDestroy);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  try {
    using TState = quorvex::platform::TInstanceLock::TState;
    const quorvex::platform::TInstanceLock instanceLock(quorvex::app::ApplicationTitle);
    if (instanceLock.State() == TState::HeldByOther) {
      RaiseFirstInstance();
      return 0;
    }
    // Without a lock the program runs all the same: refusing to start would let whoever can
    // take the name first stop us.
    RunProgram(instance);
  } catch (...) {
  }
  return 0;
}
