// The single-instance lock: one lock per user and key, held for the life of the process and
// released by the system when the process ends, however it ends. On Linux a locked file in a
// private folder; on Windows a named mutex of the user's session, named by the key, for which the
// places below do not apply.
#pragma once

#include <memory>
#include <string>

namespace quorvex::platform {

// Where the lock file may live. RuntimeDir is the user's private runtime folder (empty when the
// session has none); FallbackDir is a private folder under the user's own state folder, made when
// missing, used when RuntimeDir is unusable. Neither is ever a folder that other users share, so
// nobody else can take the place first.
struct TInstanceLockPlaces {
  std::string RuntimeDir;
  std::string FallbackDir;
};

// $XDG_RUNTIME_DIR, and "quorvex" in $XDG_STATE_HOME (default $HOME/.local/state).
TInstanceLockPlaces DefaultInstanceLockPlaces();

class TInstanceLock {
 public:
  enum class TState {
    Held,         // this process holds the lock
    HeldByOther,  // another process holds it
    Unavailable,  // no safe place for a lock: single-instance checking is off
  };

  // Tries once, without waiting, to take the lock named `key` in the first usable place.
  explicit TInstanceLock(const std::string& key,
                         const TInstanceLockPlaces& places = DefaultInstanceLockPlaces());
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  TState State() const noexcept { return state_; }
  // The lock file that was used (on Windows the mutex's name); empty when none could be opened.
  const std::string& Path() const noexcept { return path_; }

 private:
  struct THandle;
  std::unique_ptr<THandle> handle_;
  TState state_ = TState::Unavailable;
  std::string path_;
};

}  // namespace quorvex::platform
