// Fuzzes the line reader of quorvex-cli lookup and the lines it prints: arbitrary bytes as
// standard input, looked up in a small database whose texts hold control characters. Reading
// stops with LookupInputError at an over-long line or ends at the input's end; every printed
// line has exactly seven fields, ends with its one line break and holds no other control
// character than its tabs. Anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/lookup_lines.h"
#include "fuzz/memory_file.h"
#include "geo/location_db.h"
#include "geo/qqwry_writer.h"

namespace {

// Made once and kept for the life of the process.
const quorvex::geo::TLocationDatabase& Database() {
  static const quorvex::geo::TLocationDatabase* db = [] {
    static const quorvex::fuzz::MemoryFile file("fuzz_lookup_lines");
    const std::string bytes =
        quorvex::geo::WriteQQWry({{0x01000000, 0x01FFFFFF, "\x1b[31m", "\t\n"},
                                  {0x02000000, 0x02000000, "中国", "\xc2\x9b"},
                                  {0x02000001, 0xFFFFFFFF, "x", "y"}})
            .bytes;
    auto* opened = new quorvex::geo::TLocationDatabase;
    opened->Open(file.Write(bytes));
    if (!opened->QQWryLoaded()) std::abort();
    return opened;
  }();
  return *db;
}

void CheckLine(const std::string& line) {
  std::size_t tabs = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      ++tabs;
    } else if (c == '\n') {
      if (i + 1 != line.size()) std::abort();
    } else if (c < 0x20 || c == 0x7F) {
      std::abort();
    }
  }
  if (tabs != 6 || line.empty() || line.back() != '\n') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvex::geo::TLocationDatabase& db = Database();
  static const quorvex::geo::TLocationDatabase none;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    for (std::size_t number = 1;; ++number) {
      const std::optional<std::string> address = quorvex::cli::ReadLookupLine(in, number);
      if (!address) break;
      if (address->size() > quorvex::cli::kMaxLookupLineBytes) std::abort();
      CheckLine(quorvex::cli::LookupLine(db, *address));
      CheckLine(quorvex::cli::LookupLine(none, *address));
    }
  } catch (const quorvex::cli::LookupInputError&) {
  }
  return 0;
}
