// UTF-8 and UTF-16 through the system's own converters.
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace quorvex::platform {

// Makes two calls: the first, with no output buffer, measures the length, and the second fills.
// The API takes int lengths, so empty input or input over INT_MAX gives an empty string, and so
// does a failed measure.
std::wstring WidenUtf8(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// Uses the same two-call measure-then-fill pattern as WidenUtf8, and likewise gives an empty
// string for empty, oversized or failed input.
std::string NarrowToUtf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace quorvex::platform
