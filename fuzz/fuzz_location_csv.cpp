// Fuzzes the CSV import and the database writer behind it: arbitrary bytes as a CSV of ranges.
// The reader either fails with LocationCsvError or gives ranges that ascend without overlap and
// texts within the field bound. When the writer takes them (it may refuse texts with a
// QQWryWriteError), the database it writes must open, and every address of the input's first
// ranges, at both ends, must come back with exactly its own range and texts. Anything else is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/memory_file.h"
#include "geo/location_csv.h"
#include "geo/qqwry.h"
#include "geo/qqwry_writer.h"
#include "platform/dotted_address.h"

namespace geo = quorvex::geo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<geo::LocationRange> ranges;
  try {
    ranges = geo::ReadLocationCsv(in);
  } catch (const geo::LocationCsvError&) {
    return 0;
  }
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const geo::LocationRange& r = ranges[i];
    if (r.start > r.end || (i > 0 && r.start <= ranges[i - 1].end)) std::abort();
    if (r.country.size() > geo::kMaxCsvFieldBytes || r.area.size() > geo::kMaxCsvFieldBytes) {
      std::abort();
    }
  }

  geo::QQWryImage image;
  try {
    image = geo::WriteQQWry(ranges);
  } catch (const geo::QQWryWriteError&) {
    return 0;
  }
  static const quorvex::fuzz::MemoryFile file("fuzz_location_csv");
  const geo::TQQWry db(file.Write(image.bytes));  // must open: any exception is a finding
  for (std::size_t i = 0; i < ranges.size() && i < 16; ++i) {
    const geo::LocationRange& r = ranges[i];
    for (const std::uint32_t address : {r.start, r.end}) {
      const std::vector<std::string> msg =
          db.GetIPMsg(db.GetIPRecordID(quorvex::platform::DottedText(address)));
      if (msg[0] != quorvex::platform::DottedText(r.start) ||
          msg[1] != quorvex::platform::DottedText(r.end) || msg[2] != r.country ||
          msg[3] != r.area) {
        std::abort();
      }
    }
  }
  return 0;
}
