// The lines of quorvex-cli lookup: reading addresses one per line, within a bound, and the
// seven tab-separated fields printed for each.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "geo/location_db.h"

namespace quorvex::cli {

// A line holds one address; any text longer than TQQWry::kMaxAddressBytes is answered as
// malformed. A line past this bound is no list of addresses but some other input (a binary
// file, /dev/zero): reading stops there instead of holding it.
inline constexpr std::size_t kMaxLookupLineBytes = 4096;

class LookupInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The next line without its "\n" or "\r\n"; nothing at the end of the input. Throws
// LookupInputError naming line `number` (counted from 1) when it is longer than
// kMaxLookupLineBytes, having read at most two bytes past the bound.
std::optional<std::string> ReadLookupLine(std::istream& in, std::size_t number);

// The output line of one address, with its line break: the address as given, the record
// number, start, end, country, area and the location text (country directly followed by area),
// each through SafeText. Without a database, or when the lookup fails, the middle five fields
// are empty and the last is the window's text for the case.
std::string LookupLine(const geo::TLocationDatabase& db, std::string_view address);

}  // namespace quorvex::cli
