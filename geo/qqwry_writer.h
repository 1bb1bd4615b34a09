// Writes a QQWry database (layout in geo/qqwry_format.h) from location ranges.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "geo/location_range.h"

namespace quorvex::geo {

class QQWryWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct QQWryImage {
  std::string bytes;        // the whole file
  std::size_t records = 0;  // the ranges given and the gap records added
  // Characters that code page 936 cannot hold, written as GB18030 four-byte sequences (counted
  // once per distinct text, as each is written once).
  std::size_t unencodable = 0;
};

// The texts of a record that the writer adds for addresses that no given range covers: the
// program's own text for a location without data, and no area.
inline constexpr const char* kGapCountry = "【未知数据】";
inline constexpr const char* kGapArea = "";

// The ranges must be ascending and must not overlap; each text must be valid UTF-8 without a
// zero character and at most 1024 bytes once encoded. Gaps are allowed: the reader gives an
// address the last record that starts at or below it and never looks at its end, so every gap
// (before the first range, between two, after the last) gets a record of its own with kGapCountry
// and kGapArea, and no address is answered with a neighbour's location. Repeated texts and
// locations are shared through the format's redirections. Throws QQWryWriteError for bad input
// and when the data outgrows the 16 MiB that 3-byte pointers reach; never yields a corrupt file.
QQWryImage WriteQQWry(const std::vector<LocationRange>& ranges);

// The ranges with a gap record (see WriteQQWry) in every gap of the address space. The ranges
// must be ascending and must not overlap.
std::vector<LocationRange> FillGaps(const std::vector<LocationRange>& ranges);

// Gives the last range the database's source (its country text) and version (its area text,
// followed by "IP数据"), each only when given. When the ranges end below 255.255.255.255 a
// range up to it is added to carry them; otherwise the last range's texts are replaced.
void SetSourceAndVersion(std::vector<LocationRange>& ranges,
                         const std::optional<std::string>& source,
                         const std::optional<std::string>& version);

}  // namespace quorvex::geo
