// The single-instance lock as an flock(2) on "<key>.lock" in the user's runtime folder, or in a
// private folder under the user's own state folder when the session has no usable runtime folder
// (under sudo, say). A per-user folder under /tmp would be a name that any other user can create
// first, and would then refuse every start of ours. flock locks belong to the open file
// description, so the kernel drops the lock when the process dies: a crashed instance never
// leaves a stale lock behind.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/linux/unique_fd.h"

namespace quorvex::platform {

struct TInstanceLock::THandle {
  UniqueFd Fd;
};

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Makes the missing folders of an absolute path, 0700 as the XDG spec asks, each only inside a
// folder we own: with a HOME kept across sudo, root must not plant folders in the user's home.
void MakeOwnFolders(const std::string& path) {
  if (path.empty() || path.front() != '/') return;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) != 0) {
      if (errno != ENOENT) return;
      const std::string parent = prefix.substr(0, std::max<std::size_t>(prefix.rfind('/'), 1));
      struct stat parentSt {};
      if (::stat(parent.c_str(), &parentSt) != 0 || parentSt.st_uid != ::geteuid()) return;
      if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
    if (slash == std::string::npos) return;
  }
}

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

TInstanceLockPlaces DefaultInstanceLockPlaces() {
  // The XDG base directory spec: a relative value is invalid and is ignored.
  std::string state = Environment("XDG_STATE_HOME");
  if (state.empty() || state.front() != '/') {
    const std::string home = Environment("HOME");
    state = home.empty() || home.front() != '/' ? "" : home + "/.local/state";
  }
  return {Environment("XDG_RUNTIME_DIR"), state.empty() ? "" : state + "/quorvex"};
}

TInstanceLock::TInstanceLock(const std::string& key, const TInstanceLockPlaces& places) {
  if (key.empty() || key.find('/') != std::string::npos) return;
  const std::string name = key + ".lock";

  for (const std::string* folderPath : {&places.RuntimeDir, &places.FallbackDir}) {
    // Whether an existing folder is ours is checked when it is opened.
    if (folderPath == &places.FallbackDir) MakeOwnFolders(places.FallbackDir);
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
