// One range of a location database as the writer, the CSV form and the IPDB import see it.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::geo {

struct LocationRange {
  std::uint32_t start = 0;  // address numbers, first octet most significant
  std::uint32_t end = 0;
  std::string country;  // UTF-8
  std::string area;     // UTF-8

  bool operator==(const LocationRange&) const = default;
};

}  // namespace quorvex::geo
