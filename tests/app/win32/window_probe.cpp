// Looks at the running main window from outside, as a test under Wine needs it: waits for the
// window of the program's class to be shown, then prints its title, each child control's class,
// text, screen rectangle and visibility, the list's row count and its column captions, one per
// line, in UTF-8. Exit status 0 when the window was found, 1 when it did not show in time.
//   window_probe.exe [seconds]
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/win32/frm_main_window.h"
#include "platform/windows/wide_text.h"

namespace {

using quorvex::platform::NarrowToUtf8;

// WM_GETTEXT, which the system carries across processes (GetWindowText would give only the
// title stored at creation for another process's control).
std::string Text(HWND window) {
  wchar_t text[512] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &length)) {
    return {};
  }
  return NarrowToUtf8(std::wstring_view(text, std::min<std::size_t>(length, std::size(text))));
}

std::string ClassOf(HWND window) {
  wchar_t name[128];
  const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return NarrowToUtf8(std::wstring_view(name, static_cast<std::size_t>(std::max(length, 0))));
}

// The list's column captions and widths. The list lives in the program's process, so the
// column record and its text buffer are placed there and read back.
void PrintColumns(HWND list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return;
  constexpr std::size_t kTextUnits = 128;
  auto* remote = static_cast<BYTE*>(VirtualAllocEx(process, nullptr,
                                                   sizeof(LVCOLUMNW) + kTextUnits * sizeof(wchar_t),
                                                   MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (remote != nullptr) {
    auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(LVCOLUMNW));
    for (int c = 0;; ++c) {
      LVCOLUMNW column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = remoteText;
      column.cchTextMax = kTextUnits;
      SIZE_T done = 0;
      if (!WriteProcessMemory(process, remote, &column, sizeof column, &done)) break;
      if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c),
                        reinterpret_cast<LPARAM>(remote)))
        break;
      wchar_t text[kTextUnits] = {};
      ReadProcessMemory(process, remote, &column, sizeof column, &done);
      ReadProcessMemory(process, remoteText, text, sizeof text - sizeof(wchar_t), &done);
      std::printf("column\t%d\t%s\t%d\n", c, NarrowToUtf8(text).c_str(), column.cx);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  RECT rect;
  GetWindowRect(child, &rect);
  std::printf("control\t%s\t%s\t%ld\t%ld\t%ld\t%ld\t%s\n", ClassOf(child).c_str(),
              Text(child).c_str(), rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top, IsWindowVisible(child) ? "visible" : "hidden");
  if (ClassOf(child) == "SysListView32") {
    std::printf("rows\t%ld\n", static_cast<long>(ListView_GetItemCount(child)));
    PrintColumns(child);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  HWND window = nullptr;
  for (int waited = 0; waited < seconds * 10; ++waited) {
    window = FindWindowW(quorvex::app::win32::kFrmMainClassName, nullptr);
    if (window != nullptr && IsWindowVisible(window)) break;
    window = nullptr;
    Sleep(100);
  }
  if (window == nullptr) {
    std::printf("no window\n");
    return 1;
  }
  RECT rect;
  GetWindowRect(window, &rect);
  std::printf("window\t%s\t%ld\t%ld\t%ld\t%ld\n", Text(window).c_str(), rect.left, rect.top,
              rect.right - rect.left, rect.bottom - rect.top);
  EnumChildWindows(window, &PrintChild, 0);
  std::fflush(stdout);
  return 0;
}
