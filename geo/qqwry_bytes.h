// The bytes of a database file as the reader sees them: copied whole when the file is opened, or
// read from the file a page at a time when a lookup first needs them (qqwry.cpp says which suits
// whom). Either way a read names how many bytes it got, so that a file that is shorter than it
// was can only make a lookup fail, never reach past what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/readonly_file.h"

namespace quorvex::geo {

enum class TQQWryReading {
  Copy,      // every byte at opening; later changes to the file are never seen
  OnDemand,  // the pages a lookup touches, on first use; nothing else is read or held
};

class TQQWryBytes {
 public:
  // Copies `size` bytes of `file` (fewer if it is shorter by now), or keeps the file to read
  // from on demand.
  TQQWryBytes(platform::ReadOnlyFile file, std::uint64_t size, TQQWryReading reading);
  ~TQQWryBytes();
  TQQWryBytes(const TQQWryBytes&) = delete;
  TQQWryBytes& operator=(const TQQWryBytes&) = delete;

  // The bytes there are to read: those copied, or the file's size at opening.
  std::uint64_t Length() const noexcept { return length_; }

  // Copies up to `count` bytes at `offset` into `out`; returns how many, fewer than `count` at
  // Length(), or where a file read on demand has become shorter since it was opened.
  std::size_t Read(std::uint64_t offset, void* out, std::size_t count) const;

 private:
  static constexpr std::size_t kPageBytes = 4096;
  struct Page {
    std::size_t valid = 0;  // bytes the file gave; fewer than kPageBytes only at its end
    unsigned char bytes[kPageBytes];
  };
  const Page& PageAt(std::uint64_t index) const;  // called with lock_ held

  std::uint64_t length_ = 0;
  std::unique_ptr<unsigned char[]> copy_;       // Copy
  std::optional<platform::ReadOnlyFile> file_;  // OnDemand
  mutable std::mutex lock_;
  mutable std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace quorvex::geo
