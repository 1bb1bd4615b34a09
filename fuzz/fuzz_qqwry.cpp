// Fuzzes the QQWry reader: arbitrary bytes as a database file, then lookups of addresses taken
// from the input, of every record near both ends, and the database facts. Any failure must be
// one of the reader's own exceptions; nothing may crash, hang or read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/memory_file.h"
#include "geo/location_db.h"
#include "geo/qqwry.h"
#include "platform/dotted_address.h"

namespace {

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const quorvex::geo::QQWryError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvex::fuzz::MemoryFile file("fuzz_qqwry");
  const std::string path = file.Write({reinterpret_cast<const char*>(data), size});

  quorvex::geo::TLocationDatabase db;
  try {
    // Both ways of holding the file, the input's length choosing one.
    db.Open(path, size % 2 == 0 ? quorvex::geo::TQQWryReading::Copy
                                : quorvex::geo::TQQWryReading::OnDemand);
  } catch (const quorvex::geo::QQWryError&) {
    return 0;  // refused when opened: a header that does not fit the file
  }
  if (!db.QQWryLoaded()) std::abort();
  const quorvex::geo::TQQWry& reader = *db.QQWryDb();

  Guarded([&] { (void)db.Summary(); });
  Guarded([&] { (void)reader.GetQQWryDataFrom(); });
  const std::uint32_t count = reader.GetIPRecordNum();
  for (std::uint32_t i = 0; i < 8; ++i) {
    Guarded([&] { (void)reader.GetIPMsg(1 + i); });
    Guarded([&] { (void)reader.GetIPMsg(count - i); });
  }
  // Addresses from the input's words, so that the search meets the index it describes.
  for (std::size_t at = 0; at + 4 <= size && at < 64 * 4; at += 4) {
    const std::uint32_t value = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                                std::uint32_t{data[at + 2]} << 16 |
                                std::uint32_t{data[at + 3]} << 24;
    (void)db.GetIPtoAdder(quorvex::platform::DottedText(value));
  }
  for (const char* address : {"0.0.0.0", "255.255.255.255", "1.2.3.4", "-1.0.0.0", "1.2.3"}) {
    (void)db.GetIPtoAdder(address);
  }
  return 0;
}
