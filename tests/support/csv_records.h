// Reads CSV (RFC 4180: quoted fields with doubled quotes, CRLF between records) back into records
// of fields, so tests can check an export field by field.
#pragma once

#include <string>
#include <vector>

namespace quorvex::testing {

// The records of `text`; a line break inside quotes stays in its field. A final CRLF ends the
// last record rather than starting an empty one.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace quorvex::testing
