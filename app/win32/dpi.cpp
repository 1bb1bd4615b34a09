// Per-monitor resolution where the system provides it.
#include "app/win32/dpi.h"

#include <initializer_list>

namespace quorvex::app::win32 {

namespace {

// Looks up a function of user32 by name; null where this system has none.
template <typename TFunction>
TFunction User32Function(const char* name) {
  // GetModuleHandleW only finds a module already loaded in the process and takes no reference, so
  // nothing has to be freed afterwards.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // GetProcAddress returns a generic function pointer; the cast names the real signature.
  return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

// The screen DC's vertical pixels per logical inch, which is the system-wide resolution. It is
// used where no per-window value can be had, and 96 stands in when the DC or its answer fails.
int SystemDpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kDesignDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

}  // namespace

int WindowDpi(HWND window) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  // Looked up once: the static holds the pointer, or null, for every later call.
  static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

RECT WindowRectForClient(const RECT& client, DWORD style, DWORD exStyle, int dpi) {
  using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<TAdjust>("AdjustWindowRectExForDpi");
  RECT rect = client;
  // When the per-dpi function is missing or fails, rect may already be written, so it is set back
  // to client before the older AdjustWindowRectEx, which measures at the system resolution.
  if (adjustForDpi == nullptr ||
      !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    rect = client;
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return rect;
}

NONCLIENTMETRICSW NonClientMetrics(int dpi) {
  using TParametersForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto parametersForDpi =
      User32Function<TParametersForDpi>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (parametersForDpi != nullptr && parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                      &metrics, 0, static_cast<UINT>(dpi))) {
    return metrics;
  }
  // Cleared and sized again, since a failed call may have written into the structure.
  metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // The system's metrics are for the system's resolution.
    const int system = SystemDpi();
    for (LOGFONTW* font : {&metrics.lfStatusFont, &metrics.lfMessageFont}) {
      // MulDiv rounds: a height of -12 at a system 96 dpi becomes -18 at 144 dpi. Only these two
      // fonts are rescaled; the other metrics stay at the system's resolution.
      font->lfHeight = MulDiv(font->lfHeight, dpi, system);
    }
  }
  return metrics;
}

}  // namespace quorvex::app::win32
