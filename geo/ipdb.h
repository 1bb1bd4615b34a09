// Reads the IPv4 ranges of an IPIP-format database (.ipdb): a 4-byte big-endian header length,
// a JSON header ("node_count", "fields", "languages", optionally "v4node"), then a binary trie of
// 8-byte nodes (two big-endian u32 children) followed by the data records that its leaves name.
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "geo/location_range.h"

namespace quorvex::geo {

class IpdbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every IPv4 range of the file, ascending and without gaps, in the first language of the file.
// Country = country_name + region_name + city_name + district_name; area = isp_domain and
// owner_domain joined by "/" when both are there, else the one that is. Adjacent ranges with
// the same texts are merged. Throws IpdbError for a malformed file.
std::vector<LocationRange> ReadIpdbRanges(std::string_view file);

}  // namespace quorvex::geo
