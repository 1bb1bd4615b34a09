// The window's two outward actions on Windows: an address opened in the user's browser and a
// file shown selected in Explorer. Both hand the shell one argument; no command line is built.
#pragma once

#include <windows.h>

#include <string>

namespace quorvex::app::win32 {

// Opens a plain http or https address with the shell's handler for it; false when the address
// is not one or the shell could not open it.
bool OpenWebAddress(HWND owner, const std::wstring& url);
// Opens the file's folder in Explorer with the file selected; false when the file cannot be
// found or Explorer could not be asked. Needs COM initialised on the calling thread.
bool ShowFileInFolder(const std::wstring& path);

}  // namespace quorvex::app::win32
