// The CSV form of a location database: one range per line, "start,end,country,area", dotted
// addresses, UTF-8 texts, quoted as RFC 4180 says when they hold a comma, a quote or a line
// break. `dump` writes it and `build-db --from-csv` reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "geo/location_range.h"

namespace quorvex::geo {

class LocationCsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds on what one record may hold, checked while it is read, so that a hostile file (a line
// of millions of commas, a file without line breaks) is refused before it costs memory or time.
// A record holds two dotted addresses and two texts of at most 1024 bytes in code page 936,
// which take at most 1.5 times as many bytes in UTF-8 and twice that when quoted: under 7 KiB.
inline constexpr std::size_t kMaxCsvRecordBytes = 16 * 1024;
inline constexpr std::size_t kMaxCsvFieldBytes = 4 * 1024;  // after unquoting
inline constexpr std::size_t kCsvFields = 4;

// Reads every range; blank lines are skipped. The ranges must be ascending and must not
// overlap (gaps are allowed). Throws LocationCsvError naming the line of the first fault, and
// stops reading there: a record longer than kMaxCsvRecordBytes, a field longer than
// kMaxCsvFieldBytes and a fifth field are faults.
std::vector<LocationRange> ReadLocationCsv(std::istream& in);

// One line of the CSV form, with its line break.
void WriteLocationCsvLine(std::ostream& out, std::string_view start, std::string_view end,
                          std::string_view country, std::string_view area);

}  // namespace quorvex::geo
