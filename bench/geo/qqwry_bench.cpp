// Speed of the location database on the real converted database: opening, the location text of
// random addresses (fixed seed), the search alone, and for comparison a reader that reads the
// file at every field as a seek-and-read design does (no copy, no text cache).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "geo/location_db.h"
#include "geo/qqwry.h"
#include "platform/ansi_codepage.h"
#include "platform/dotted_address.h"
#include "platform/readonly_file.h"

namespace {

using quorvex::geo::TLocationDatabase;
using quorvex::geo::TQQWry;

// Path of the converted database, fixed when the benchmark is built; every benchmark checks it
// with HaveDatabase before using it.
const char* const kDatabase = QUORVEX_REAL_DATABASE;

// Builds 65536 dotted addresses from a fixed-seed generator, so every run and every benchmark sees
// the same sequence; the count matches the 0xFFFF mask the loops use, so index 65536 wraps back to
// 0.
std::vector<std::string> RandomAddresses() {
  std::mt19937 random(20260916);
  std::vector<std::string> addresses(1 << 16);
  for (std::string& address : addresses) address = quorvex::platform::DottedText(random());
  return addresses;
}

// A missing file marks the benchmark as skipped with this message instead of letting the reader
// fail inside the timed loop.
bool HaveDatabase(benchmark::State& state) {
  if (std::filesystem::is_regular_file(kDatabase)) return true;
  state.SkipWithError("no converted database: run scripts/fetch-database.sh on this build folder");
  return false;
}

void BM_Open(benchmark::State& state) {
  if (!HaveDatabase(state)) return;
  for (auto _ : state) {
    // The reader is built inside the loop, so each iteration times a complete open; passing the
    // record count to DoNotOptimize keeps the construction from being removed.
    TQQWry reader(kDatabase);
    benchmark::DoNotOptimize(reader.GetIPRecordNum());
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_GetIPtoAdder(benchmark::State& state) {
  if (!HaveDatabase(state)) return;
  TLocationDatabase db;
  // Opened once, before the loop, so only the location lookups are timed.
  db.Open(kDatabase);
  const std::vector<std::string> addresses = RandomAddresses();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetIPtoAdder(addresses[i++ & 0xFFFF]));
  }
  // Reports one item per iteration, so the output shows lookups per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIPtoAdder);

void BM_GetIPRecordID(benchmark::State& state) {
  if (!HaveDatabase(state)) return;
  // Times only the search: GetIPRecordID returns a record number and builds no location text.
  const TQQWry reader(kDatabase);
  const std::vector<std::string> addresses = RandomAddresses();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(reader.GetIPRecordID(addresses[i++ & 0xFFFF]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIPRecordID);

// The comparison point: every field read from the file when it is needed.
class SeekingReader {
 public:
  // The header's first two 32-bit values are the offsets of the first and the last 7-byte index
  // entry, so a first entry at 100 and a last at 240 gives (240 - 100) / 7 + 1 = 21 entries.
  explicit SeekingReader(const std::string& path) {
    std::error_code error;
    file_.emplace(std::move(*quorvex::platform::ReadOnlyFile::Open(path, error)));
    first_ = U32(0);
    count_ = (U32(4) - first_) / 7 + 1;
  }

  // Binary search over 1-based entry ids, where entry mid covers values from its own start up to
  // the next entry's start; when low meets high that entry is taken without reading it, and a
  // value below the entry's start moves high down.
  std::string Location(std::uint32_t value) const {
    std::uint32_t low = 1, high = count_, id = 0;
    while (low <= high) {
      const std::uint32_t mid = low + (high - low) / 2;
      if (low == high) {
        id = mid;
        break;
      }
      const std::uint32_t s = U32(first_ + 7 * (mid - 1)), n = U32(first_ + 7 * mid);
      if (s <= value && value < n) {
        id = mid;
        break;
      }
      if (value > s)
        low = mid + 1;
      else
        high = mid - 1;
    }
    // Each index entry holds a 3-byte record offset after its 4-byte start; the byte at record + 4
    // selects where the country and area texts are found.
    const std::uint32_t record = U24(first_ + 7 * (id - 1) + 4);
    std::uint64_t next = 0;
    std::string country, area;
    const std::uint8_t mode = Byte(record + 4);
    // Mode 1 points to a place that holds both texts, where a 2 means that only the country is
    // redirected and the area follows the pointer; mode 2 redirects only the country, with the
    // area after the 3-byte pointer; any other mode has the country inline.
    if (mode == 1) {
      const std::uint32_t p = U24(record + 5);
      if (Byte(p) == 2) {
        country = Text(U24(p + 1), next);
        area = Area(p + 4);
      } else {
        country = Text(p, next);
        area = Area(next);
      }
    } else if (mode == 2) {
      country = Text(U24(record + 5), next);
      area = Area(record + 8);
    } else {
      country = Text(record + 4, next);
      area = Area(next);
    }
    return country + area;
  }

 private:
  // Assembles up to 4 little-endian bytes into a zeroed buffer, so a shorter read leaves the high
  // bytes zero; for example, bytes 01 02 03 give 0x030201.
  std::uint32_t Read(std::uint64_t at, std::size_t n) const {
    unsigned char b[4] = {};
    file_->ReadAt(at, b, n);
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }
  std::uint8_t Byte(std::uint64_t at) const { return static_cast<std::uint8_t>(Read(at, 1)); }
  std::uint32_t U24(std::uint64_t at) const { return Read(at, 3); }
  std::uint32_t U32(std::uint64_t at) const { return Read(at, 4); }
  // Reads up to 1024 bytes and cuts them at the first zero byte; next is set just past that zero,
  // where an inline area begins, and the text is converted from the ANSI code page to UTF-8.
  std::string Text(std::uint64_t at, std::uint64_t& next) const {
    char buffer[1025] = {};
    const std::size_t got = file_->ReadAt(at, buffer, 1024);
    const std::size_t n = std::string_view(buffer, got).find('\0');
    next = at + n + 1;
    return quorvex::platform::AnsiToUtf8(std::string_view(buffer, n));
  }
  // A first byte of 1 or 2 means a 3-byte pointer follows; a zero pointer gives the fixed
  // unknown-area text, and any other first byte means the area text is inline.
  std::string Area(std::uint64_t at) const {
    std::uint64_t next = 0;
    const std::uint8_t b = Byte(at);
    if (b == 1 || b == 2) {
      const std::uint32_t r = U24(at + 1);
      return r == 0 ? "未知地区" : Text(r, next);
    }
    return Text(at, next);
  }

  std::optional<quorvex::platform::ReadOnlyFile> file_;
  std::uint32_t first_ = 0, count_ = 0;
};

void BM_SeekingReaderLocation(benchmark::State& state) {
  if (!HaveDatabase(state)) return;
  const SeekingReader reader(kDatabase);
  const std::vector<std::string> addresses = RandomAddresses();
  std::size_t i = 0;
  for (auto _ : state) {
    // The dotted text is converted with TQQWry::GetIPValue inside the timed loop, because Location
    // takes a numeric value.
    benchmark::DoNotOptimize(reader.Location(TQQWry::GetIPValue(addresses[i++ & 0xFFFF])));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekingReaderLocation);

}  // namespace

BENCHMARK_MAIN();
