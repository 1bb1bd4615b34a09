// The part of ReadOnlyFile that is the same on every system: the handle's ownership.
#include "platform/readonly_file.h"

#include <utility>

namespace quorvex::platform {

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  Close(handle_);
}

}  // namespace quorvex::platform
