// Decoding UTF-8 one code point at a time, strictly (RFC 3629): texts from file names and process
// names are not always UTF-8, and every reader of them must agree on what is.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvex::platform {

// One code point of UTF-8 at `text[at]`; `length` receives its byte count. Invalid sequences
// (overlong, surrogates, out of range, truncated) give nothing and a length of 1.
inline std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at,
                                          std::size_t& length) {
  length = 1;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead;
  std::size_t count;
  char32_t cp;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + count > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < count; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  length = count;
  return cp;
}

}  // namespace quorvex::platform
