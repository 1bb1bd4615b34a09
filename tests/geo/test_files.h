// Helpers for tests that need files: a temporary folder with files written and read in it, a
// little-endian byte builder for hand-made databases, and the format's worked example.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "geo/location_range.h"
#include "tests/support/temp_folder.h"

namespace quorvex::testing {

// A TempFolder with the files a test writes and reads in it.
class TempDir {
 public:
  std::string Path(std::string_view name) const { return (folder_.Path() / name).string(); }

  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  TempFolder folder_;
};

// Builds a file image field by field, in the database's little-endian order.
class Bytes {
 public:
  Bytes& U8(std::uint8_t v) {
    bytes_ += static_cast<char>(v);
    return *this;
  }
  Bytes& U24(std::uint32_t v) {
    for (int i = 0; i < 3; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The bytes of `text` and its terminating zero.
  Bytes& Text(std::string_view text) {
    bytes_ += text;
    return U8(0);
  }
  Bytes& Raw(std::string_view raw) {
    bytes_ += raw;
    return *this;
  }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& Str() const { return bytes_; }

 private:
  std::string bytes_;
};

// The worked example: two records, 46 bytes.
inline std::string WorkedExample() {
  Bytes b;
  b.U32(0x20).U32(0x27);                 // 00: header
  b.U32(0x00FFFFFF).U8(0x41).U8(0);      // 08: end 0.255.255.255, inline country "A"
  b.U8(0x42).U8(0);                      // 0E: area "B"
  b.U32(0xFFFFFFFF).U8(0x01).U24(0x18);  // 10: end 255.255.255.255, both redirected to 0x18
  b.U8(0x02).U24(0x0C);                  // 18: country pointer to "A"
  b.U8(0x02).U24(0);                     // 1C: area redirected with pointer 0
  b.U32(0x00000000).U24(0x08);           // 20: index record 1
  b.U32(0x01000000).U24(0x10);           // 27: index record 2
  return b.Str();
}

}  // namespace quorvex::testing

namespace quorvex::geo {
// Readable failure messages for ranges.
inline void PrintTo(const LocationRange& r, std::ostream* out) {
  *out << "{" << r.start << ", " << r.end << ", \"" << r.country << "\", \"" << r.area << "\"}";
}
}  // namespace quorvex::geo
