// The CSV form of a location database (RFC 4180 quoting, "\n" or "\r\n" line ends).
#include "geo/location_csv.h"

#include <charconv>
#include <string>

#include "geo/qqwry.h"
#include "platform/dotted_address.h"

namespace quorvex::geo {
namespace {

// Reads one record (which a quoted field may spread over several lines) into `fields`.
// Returns false at the end of the input. `line` counts the lines read so far.
bool ReadRecord(std::istream& in, std::vector<std::string>& fields, std::size_t& line) {
  // kStart means nothing of the field has been read yet. kClosed means its closing quote has been
  // read, after which only a comma or the line end may follow.
  enum class Field { kStart, kUnquoted, kQuoted, kClosed };
  // The record starts with one empty field. A blank line therefore comes back as a single empty
  // field, which ReadLocationCsv skips.
  fields.assign(1, std::string());
  int c = in.get();
  // End of input with nothing read means there are no more records. A last line without a line
  // break is still returned, at the EOF check in the loop.
  if (c == EOF) return false;
  ++line;
  const std::size_t first_line = line;
  const auto fail = [&](std::size_t at, const std::string& what) -> void {
    throw LocationCsvError("line " + std::to_string(at) + ": " + what);
  };
  std::size_t record_bytes = 0;
  Field state = Field::kStart;
  for (;; c = in.get()) {
    if (c == EOF) {
      if (state == Field::kQuoted) fail(first_line, "a quoted field is not closed");
      return true;
    }
    // Every byte counts toward the bound, including line ends and the second quote of an escaped
    // pair.
    if (++record_bytes > kMaxCsvRecordBytes) {
      fail(first_line, "longer than " + std::to_string(kMaxCsvRecordBytes) + " bytes");
    }
    const char ch = static_cast<char>(c);
    if (state != Field::kQuoted) {
      if (ch == '\n') return true;
      // Outside quotes, a CR is dropped only before LF. A lone CR becomes field text.
      if (ch == '\r' && in.peek() == '\n') continue;
      if (ch == ',') {
        // The comma that would start one field too many fails at once. Too few fields are caught
        // by ReadLocationCsv.
        if (fields.size() == kCsvFields) {
          fail(first_line,
               "more than " + std::to_string(kCsvFields) + " fields (start,end,country,area)");
        }
        fields.emplace_back();
        state = Field::kStart;
        continue;
      }
      if (state == Field::kClosed) fail(line, "text after a closing quote");
      if (ch == '"') {
        if (state != Field::kStart) fail(line, "a quote inside an unquoted field");
        state = Field::kQuoted;
        continue;
      }
      state = Field::kUnquoted;
    } else if (ch == '"') {
      // Inside quotes, a doubled quote stands for one quote character, and the second quote is
      // consumed here.
      if (in.peek() != '"') {
        state = Field::kClosed;
        continue;
      }
      in.get();
      ++record_bytes;
    } else if (ch == '\n') {
      ++line;
    }
    // The check comes before appending, so a field may reach exactly kMaxCsvFieldBytes.
    if (fields.back().size() == kMaxCsvFieldBytes) {
      fail(first_line, "a field longer than " + std::to_string(kMaxCsvFieldBytes) + " bytes");
    }
    fields.back() += ch;
  }
}

bool NeedsQuotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

// Quotes are added only when needed, and inner quotes are doubled. For example, a"b is written as
// "a""b".
void WriteField(std::ostream& out, std::string_view text) {
  if (!NeedsQuotes(text)) {
    out << text;
    return;
  }
  out << '"';
  for (const char c : text) {
    if (c == '"') out << '"';
    out << c;
  }
  out << '"';
}

}  // namespace

std::vector<LocationRange> ReadLocationCsv(std::istream& in) {
  std::vector<LocationRange> ranges;
  std::vector<std::string> fields;
  std::size_t line = 0;
  std::size_t previous_line = 0;
  for (;;) {
    // The record's first physical line, even when a quoted field spreads the record over several
    // lines.
    const std::size_t record_line = line + 1;
    if (!ReadRecord(in, fields, line)) break;
    // A line holding only "" also counts as blank, since its single field is empty.
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    const std::string where = "line " + std::to_string(record_line) + ": ";
    if (fields.size() != 4) {
      throw LocationCsvError(where + "expected 4 fields (start,end,country,area), found " +
                             std::to_string(fields.size()));
    }
    LocationRange range;
    const std::optional<std::uint32_t> start = platform::ParseDottedText(fields[0]);
    if (!start) throw LocationCsvError(where + "'" + fields[0] + "' is not a dotted IPv4 address");
    const std::optional<std::uint32_t> end = platform::ParseDottedText(fields[1]);
    if (!end) throw LocationCsvError(where + "'" + fields[1] + "' is not a dotted IPv4 address");
    range.start = *start;
    range.end = *end;
    if (range.start > range.end) {
      throw LocationCsvError(where + "the range starts after its end");
    }
    if (!ranges.empty() && range.start <= ranges.back().end) {
      throw LocationCsvError(where + "the range " + fields[0] + "-" + fields[1] +
                             (range.start < ranges.back().start ? " comes before" : " overlaps") +
                             " the range on line " + std::to_string(previous_line) +
                             "; ranges must ascend without overlap");
    }
    // Moving out of fields is allowed because ReadRecord reassigns it for the next record.
    range.country = std::move(fields[2]);
    range.area = std::move(fields[3]);
    ranges.push_back(std::move(range));
    previous_line = record_line;
  }
  return ranges;
}

// Writes one record per line, quoting each field only when needed. ReadLocationCsv reads back the
// same four texts as long as they stay within its bounds.
void WriteLocationCsvLine(std::ostream& out, std::string_view start, std::string_view end,
                          std::string_view country, std::string_view area) {
  WriteField(out, start);
  out << ',';
  WriteField(out, end);
  out << ',';
  WriteField(out, country);
  out << ',';
  WriteField(out, area);
  out << '\n';
}

}  // namespace quorvex::geo
