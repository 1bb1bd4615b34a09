/*
 * Escapes row texts for terminals, TSV, JSON and CSV, and measures their width in terminal
 * columns. AppendSafeText copies runs of printable ASCII with one append each and decodes
 * everything else with DecodeUtf8. JsonString and DisplayWidth decode every character. Each of the
 * three handles bytes that do not decode in its own way: an escape, U+FFFD, or one column.
 */
#include "connections/row_text.h"

#include "platform/utf8.h"

namespace quorvex::connections {
namespace {

using platform::DecodeUtf8;

bool IsControl(char32_t cp) {
  // This covers the C0 controls, DEL and the C1 controls.
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

std::string Hex2(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // Two uppercase hex digits: 0x1B gives "1B".
  return {kDigits[value >> 4 & 0xF], kDigits[value & 0xF]};
}

}  // namespace

void AppendSafeText(std::string& out, std::string_view text) {
  // Most texts are printable ASCII without a backslash and go out as they are.
  const auto plain = [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; };
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = at;
    while (at < text.size() && plain(text[at])) ++at;
    out.append(text.data() + start, at - start);
    if (at == text.size()) return;
    std::size_t length = 0;
    const std::optional<char32_t> cp = DecodeUtf8(text, at, length);
    if (!cp) {
      // Each undecodable byte becomes its own escape, for example 0xFF becomes \xFF.
      out += "\\x" + Hex2(static_cast<unsigned char>(text[at]));
    } else if (*cp == '\\') {
      out += "\\\\";
    } else if (IsControl(*cp)) {
      out += (*cp < 0x80 ? "\\x" : "\\u00") + Hex2(*cp);
    } else {
      // Other characters are copied as their original bytes.
      out.append(text.substr(at, length));
    }
    at += length;
  }
}

std::string SafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendSafeText(out, text);
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    const std::optional<char32_t> cp = DecodeUtf8(text, at, length);
    if (!cp) {
      out += "\xEF\xBF\xBD";
    } else if (*cp == '"' || *cp == '\\') {
      out += '\\';
      out += static_cast<char>(*cp);
    } else if (IsControl(*cp)) {
      out += "\\u00" + Hex2(*cp);
    } else {
      out.append(text.substr(at, length));
    }
  }
  return out + "\"";
}

std::string CsvField(std::string_view text) {
  std::string field;
  // Spreadsheet programs run a cell that starts like a formula (OWASP: CSV injection).
  if (!text.empty() &&
      (text.front() == '=' || text.front() == '+' || text.front() == '-' || text.front() == '@')) {
    // Example: "-1" becomes "'-1", and the apostrophe falls inside any quotes added below.
    field += '\'';
  }
  field.append(text);
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    // Quotes are doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    // A byte that does not decode counts as one column.
    const char32_t cp = DecodeUtf8(text, at, length).value_or(U'?');
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    // Example: "本地" (two CJK ideographs) measures 4.
    width += wide ? 2 : 1;
  }
  return width;
}

}  // namespace quorvex::connections
