// LCMapStringEx with LCMAP_LOWERCASE in the invariant locale, on the code point's UTF-16 form. A
// mapping that changes the number of UTF-16 units is no simple mapping: the code point stays.
#include <windows.h>

#include <string>

#include "platform/case_mapping.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

char32_t SimpleLowerCase(char32_t cp) noexcept {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return cp;
  std::wstring in;
  AppendUtf16(in, cp);
  const int units = static_cast<int>(in.size());
  wchar_t out[2];
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in.c_str(), units, out, 2, nullptr,
                      nullptr, 0) != units) {
    return cp;
  }
  if (units == 1) return out[0];
  return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
         (static_cast<char32_t>(out[1]) - 0xDC00);
}

}  // namespace quorvex::platform
