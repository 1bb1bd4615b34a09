// Paths held as UTF-8 strings (README.md) as std::filesystem paths and back. A path built from a
// plain std::string would take the system's narrow encoding, which on Windows is the ANSI code
// page, not UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvex::platform {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace quorvex::platform
