// Fuzzes the QQWry reader: arbitrary bytes as a database file, then lookups of addresses taken
// from the input, of every record near both ends, and the database facts. Any failure must be
// one of the reader's own exceptions; nothing may crash, hang or read outside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "geo/location_db.h"
#include "geo/qqwry.h"

namespace {

// One in-memory file per process (no disk writes, nothing left behind), rewritten for every
// input and opened by its /proc path as any database file is.
int DatabaseFd() {
  static const int fd = ::memfd_create("fuzz_qqwry", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

std::string WriteDatabase(const std::uint8_t* data, std::size_t size) {
  const int fd = DatabaseFd();
  if (::ftruncate(fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const quorvex::geo::QQWryError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteDatabase(data, size);

  quorvex::geo::TLocationDatabase db;
  db.Open(path);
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
    (void)db.GetIPtoAdder(quorvex::geo::TQQWry::IPToText(value));
  }
  for (const char* address : {"0.0.0.0", "255.255.255.255", "1.2.3.4", "-1.0.0.0", "1.2.3"}) {
    (void)db.GetIPtoAdder(address);
  }
  return 0;
}
