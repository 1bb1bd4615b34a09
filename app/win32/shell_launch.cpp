// ShellExecuteW for the update page, SHOpenFolderAndSelectItems for a file.
#include "app/win32/shell_launch.h"

#include <shellapi.h>
#include <shlobj.h>

namespace quorvex::app::win32 {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool OpenWebAddress(HWND owner, const std::wstring& url) {
  // Only a web address goes to the shell: any other text could name a program or a document
  // that the default action would run.
  if (!StartsWith(url, L"http://") && !StartsWith(url, L"https://")) return false;
  // ShellExecuteW answers a value above 32 on success (an HINSTANCE for old programs' sake).
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

bool ShowFileInFolder(const std::wstring& path) {
  if (path.empty()) return false;
  // The item list names the file itself, so Explorer opens its folder with it selected; no
  // "/select," argument is parsed from the path.
  PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
  if (item == nullptr) return false;
  const HRESULT result = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ILFree(item);
  return SUCCEEDED(result);
}

}  // namespace quorvex::app::win32
