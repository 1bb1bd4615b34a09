// Texts of the rows written out for others to read: terminals, TSV, JSON and CSV. A file name may
// hold tabs, line breaks, terminal escape sequences or bytes that are not UTF-8; none of them may
// break the layout of what we write or reach a terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::connections {

// The text with control characters and backslashes written as \xHH, \u00HH and \\, and bytes
// that are not UTF-8 as \xHH: a field of the table or TSV output.
std::string SafeText(std::string_view text);
// SafeText appended to `out`, without a text of its own in between.
void AppendSafeText(std::string& out, std::string_view text);

// A quoted JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// A CSV field (RFC 4180): quoted when it holds a comma, quote, CR or LF, quotes doubled. A field
// that a spreadsheet would take for a formula (leading =, +, -, @) gets a leading apostrophe.
std::string CsvField(std::string_view text);

// Columns a terminal gives the text: two for East Asian wide and fullwidth characters.
std::size_t DisplayWidth(std::string_view text);

}  // namespace quorvex::connections
