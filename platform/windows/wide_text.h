// UTF-8, the core's narrow text, to and from UTF-16, the Windows API's text.
#pragma once

#include <string>
#include <string_view>

namespace quorvex::platform {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring WidenUtf8(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string NarrowToUtf8(std::wstring_view wide);

// Appends one code point (at most U+10FFFF, no surrogate) as one or two UTF-16 units.
inline void AppendUtf16(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

}  // namespace quorvex::platform
