#include "geo/qqwry_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvex::geo {

TQQWryBytes::TQQWryBytes(platform::ReadOnlyFile file, std::uint64_t size, TQQWryReading reading) {
  if (reading == TQQWryReading::Copy) {
    copy_ = std::make_unique_for_overwrite<unsigned char[]>(size);
    // A file that shrank meanwhile yields fewer bytes; the lookups see only those. One that grew
    // is read up to the size it had. The handle is closed on return: it has nothing left to give.
    length_ = file.ReadAt(0, copy_.get(), size);
    return;
  }
  length_ = size;
  pages_.resize(static_cast<std::size_t>((size + kPageBytes - 1) / kPageBytes));
  file_.emplace(std::move(file));
}

TQQWryBytes::~TQQWryBytes() = default;

const TQQWryBytes::Page& TQQWryBytes::PageAt(std::uint64_t index) const {
  std::unique_ptr<Page>& page = pages_[static_cast<std::size_t>(index)];
  if (!page) {
    page = std::make_unique<Page>();
    const std::uint64_t start = index * kPageBytes;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPageBytes, length_ - start));
    page->valid = file_->ReadAt(start, page->bytes, wanted);
  }
  return *page;
}

std::size_t TQQWryBytes::Read(std::uint64_t offset, void* out, std::size_t count) const {
  if (offset >= length_) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, length_ - offset));
  if (copy_) {
    std::memcpy(out, copy_.get() + offset, count);
    return count;
  }
  auto* to = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  const std::lock_guard lock(lock_);
  while (done < count) {
    const std::uint64_t at = offset + done;
    const Page& page = PageAt(at / kPageBytes);
    const auto within = static_cast<std::size_t>(at % kPageBytes);
    if (within >= page.valid) break;  // the file ends before this byte now
    const std::size_t piece = std::min(count - done, page.valid - within);
    std::memcpy(to + done, page.bytes + within, piece);
    done += piece;
  }
  return done;
}

}  // namespace quorvex::geo
