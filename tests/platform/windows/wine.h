// Whether the tests run under Wine, which answers some queries differently from Windows: its
// ntdll exports wine_get_version, which no Windows has.
#pragma once

#include <windows.h>

namespace quorvex::testing {

inline bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace quorvex::testing
