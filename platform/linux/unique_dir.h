// Ownership of one directory stream: closed exactly once, when the owner goes out of scope.
#pragma once

#include <dirent.h>

#include <memory>

#include "platform/linux/unique_fd.h"

namespace quorvex::platform {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// A stream over the folder that `fd` refers to; takes ownership of `fd` whatever happens.
inline UniqueDir OpenDir(UniqueFd fd) {
  if (!fd.Valid()) return nullptr;
  DIR* dir = ::fdopendir(fd.Get());
  if (dir != nullptr) (void)fd.Release();
  return UniqueDir(dir);
}

}  // namespace quorvex::platform
