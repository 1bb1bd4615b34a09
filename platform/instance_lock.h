// The single-instance lock: one lock per user and key, held for the life of the process and
// released by the system when the process ends, however it ends.
#pragma once

#include <memory>
#include <string>

namespace quorvex::platform {

// Where the lock file may live. RuntimeDir is the user's private runtime folder (empty when the
// session has none); FallbackBase is the shared temporary folder under which a private per-user
// folder is made when RuntimeDir is unusable.
struct TInstanceLockPlaces {
  std::string RuntimeDir;
  std::string FallbackBase;
};

// $XDG_RUNTIME_DIR and "/tmp".
TInstanceLockPlaces DefaultInstanceLockPlaces();

class TInstanceLock {
 public:
  enum class TState {
    Held,         // this process holds the lock
    HeldByOther,  // another process holds it
    Unavailable,  // no lock could be made
  };

  // Tries once, without waiting, to take the lock named `key` in the first usable place.
  explicit TInstanceLock(const std::string& key,
                         const TInstanceLockPlaces& places = DefaultInstanceLockPlaces());
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  TState State() const noexcept { return state_; }
  // The lock file that was used; empty when none could be opened.
  const std::string& Path() const noexcept { return path_; }

 private:
  struct THandle;
  std::unique_ptr<THandle> handle_;
  TState state_ = TState::Unavailable;
  std::string path_;
};

}  // namespace quorvex::platform
