// Screen resolution of a window, through the per-monitor functions where the system has them
// (Windows 10 1607 and later) and the system-wide resolution where it has not. The functions
// are looked up at run time, so the program still starts on older systems.
#pragma once

#include <windows.h>

namespace quorvex::app::win32 {

inline constexpr int kDesignDpi = 96;

// The window's resolution in dots per inch.
int WindowDpi(HWND window);
// `value`, laid out at 96 dpi, at `dpi`.
inline int Scaled(int value, int dpi) {
  return MulDiv(value, dpi, kDesignDpi);
}
// The outer size of a window whose client area is `client` at `dpi`.
RECT WindowRectForClient(const RECT& client, DWORD style, DWORD exStyle, int dpi);
// The system's non-client metrics (status-bar and message fonts) at `dpi`.
NONCLIENTMETRICSW NonClientMetrics(int dpi);

}  // namespace quorvex::app::win32
