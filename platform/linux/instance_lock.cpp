// The single-instance lock as an flock(2) on "<key>.lock" in the user's runtime folder, or in a
// private per-user folder under the temporary folder when the session has no usable runtime
// folder. flock locks belong to the open file description, so the kernel drops the lock when the
// process dies: a crashed instance never leaves a stale lock behind.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/unique_fd.h"

namespace quorvex::platform {

struct TInstanceLock::THandle {
  UniqueFd Fd;
};

TInstanceLockPlaces DefaultInstanceLockPlaces() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return {runtime != nullptr ? runtime : "", "/tmp"};
}

namespace {

// A folder fit to hold the lock: a directory reached without following a symlink at its last
// step, owned by us and writable by nobody else, so no other user can swap the lock file.
UniqueFd OpenPrivateFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return {};  // the XDG base spec requires absolute
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.Valid()) return {};
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  return fd;
}

// O_CLOEXEC: a browser or file manager that we start must not inherit the lock and keep it after
// we end. O_NOFOLLOW and the regular-file test: the name must not lead anywhere else.
UniqueFd OpenLockFile(const UniqueFd& folder, const std::string& name) {
  UniqueFd fd(::openat(folder.Get(), name.c_str(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.Valid()) return {};
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fd;
}

}  // namespace

TInstanceLock::TInstanceLock(const std::string& key, const TInstanceLockPlaces& places) {
  if (key.empty() || key.find('/') != std::string::npos) return;
  const std::string name = key + ".lock";

  std::string fallback;
  if (!places.FallbackBase.empty()) {
    fallback = places.FallbackBase + "/quorvex-" + std::to_string(::geteuid());
  }
  for (const std::string* folderPath :
       {&places.RuntimeDir, static_cast<const std::string*>(&fallback)}) {
    if (folderPath == &fallback && !fallback.empty()) {
      // EEXIST is fine: whether an existing folder is ours is checked when it is opened.
      ::mkdir(fallback.c_str(), 0700);
    }
    UniqueFd folder = OpenPrivateFolder(*folderPath);
    if (!folder.Valid()) continue;
    UniqueFd fd = OpenLockFile(folder, name);
    if (!fd.Valid()) continue;
    path_ = *folderPath + "/" + name;
    int rc;
    do {
      rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      handle_ = std::make_unique<THandle>(THandle{std::move(fd)});
      state_ = TState::Held;
    } else {
      state_ = errno == EWOULDBLOCK ? TState::HeldByOther : TState::Unavailable;
    }
    return;
  }
}

TInstanceLock::~TInstanceLock() = default;

}  // namespace quorvex::platform
