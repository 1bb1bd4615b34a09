// Fuzzes the IPDB import: arbitrary bytes as an .ipdb file. It either fails with IpdbError or
// yields what the import promises: ranges from 0.0.0.0 to 255.255.255.255, ascending, each
// starting right after the one before, neighbours never with the same texts. Anything else
// (a crash, another exception, a broken promise) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "geo/ipdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<quorvex::geo::LocationRange> ranges;
  try {
    ranges = quorvex::geo::ReadIpdbRanges({reinterpret_cast<const char*>(data), size});
  } catch (const quorvex::geo::IpdbError&) {
    return 0;
  }
  if (ranges.empty() || ranges.front().start != 0 || ranges.back().end != UINT32_MAX) std::abort();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].start > ranges[i].end) std::abort();
    if (i == 0) continue;
    if (ranges[i].start != ranges[i - 1].end + 1) std::abort();
    if (ranges[i].country == ranges[i - 1].country && ranges[i].area == ranges[i - 1].area) {
      std::abort();
    }
  }
  return 0;
}
