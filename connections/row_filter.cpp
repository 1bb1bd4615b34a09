/*
 * Folds texts to lower case and matches the find text against a row's prebuilt search text.
 * FoldCase decodes with platform::DecodeUtf8, lowers ASCII itself and other code points through
 * SimpleLowerCase, and re-encodes them with AppendUtf8. RowSearchText folds each searched column
 * and ends it with a NUL. TRowFilter folds its needle the same way, so a plain substring search
 * compares both sides in the same case.
 */
#include "connections/row_filter.h"

#include "connections/row_columns.h"
#include "platform/case_mapping.h"
#include "platform/utf8.h"

namespace quorvex::connections {
namespace {

// Encodes one code point in 1 to 4 bytes. Example: U+00E9 takes the two-byte branch, giving 0xC0|3
// = 0xC3 and then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    const std::optional<char32_t> cp = platform::DecodeUtf8(utf8, at, length);
    if (!cp) {
      // A byte that does not decode is copied unchanged, so invalid input still matches itself.
      folded += utf8[at];
    } else if (*cp < 0x80) {
      folded += static_cast<char>(*cp >= 'A' && *cp <= 'Z' ? *cp + ('a' - 'A') : *cp);
    } else {
      AppendUtf8(folded, platform::SimpleLowerCase(*cp));
    }
  }
  return folded;
}

std::string RowSearchText(const TConnectionRow& row) {
  std::string text;
  for (const TRowColumnInfo& info : RowColumns) {
    if (!info.Searched) continue;
    text += FoldCase(RowText(row, info.Column));
    text += '\0';
  }
  return text;
}

TRowFilter::TRowFilter(std::string_view text) : needle_(FoldCase(text)) {
  // The NULs between the columns must not let a text match across two of them.
  matchesNothing_ = needle_.find('\0') != std::string::npos;
}

bool TRowFilter::Matches(std::string_view searchText) const {
  if (needle_.empty()) return true;
  // A needle holding a NUL matches no row.
  return !matchesNothing_ && searchText.find(needle_) != std::string_view::npos;
}

}  // namespace quorvex::connections
