// Identifiers of FrmMain's controls, commands and timers on Win32, shared by the files of the
// window.
#pragma once

#include <windows.h>

namespace quorvex::app::win32 {

enum : int {
  kIdList = 100,
  kIdButtonReload,
  kIdCheckBoxRemote,
  kIdEditSoftVer,
  kIdButton2,
  kIdButton1,
  kIdCheckBox1,
  kIdEditFind,
  kIdStatusBar1,
  // PopupMenu1 and the list's other commands.
  kIdN2 = 200,
  kIdN3,
  kIdN1,
  kIdCopyRows,
  kIdCopyCell,
  kIdExportList,
  kIdMarkChanges,
  kIdResolveHostNames,
  // Keys of the window.
  kIdKeyRefresh = 300,
  kIdKeyFind,
};

constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kHostNamePoll = 2;
constexpr UINT kTasksMessage = WM_APP + 1;
constexpr UINT_PTR kListSubclass = 1;

}  // namespace quorvex::app::win32
