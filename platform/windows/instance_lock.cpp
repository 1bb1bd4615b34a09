// The single-instance lock as a named mutex: CreateMutexW with the key as its name, in the
// session's own namespace (no "Global\" prefix), owned from its creation. When a mutex of that
// name existed before the call, another process holds the place. The system destroys the mutex
// with its last handle, so an instance that dies leaves nothing behind, and the handle is not
// inherited, so programs this one starts do not keep it. The places of a lock file do not apply.
#include <windows.h>

#include "platform/instance_lock.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

struct TInstanceLock::THandle {
  UniqueHandle Mutex;
};

TInstanceLockPlaces DefaultInstanceLockPlaces() {
  return {};
}

TInstanceLock::TInstanceLock(const std::string& key, const TInstanceLockPlaces&) {
  // "\" separates a namespace from the name; the key is a plain name.
  if (key.empty() || key.find('\\') != std::string::npos) return;
  const std::wstring name = WidenUtf8(key);
  if (name.empty()) return;
  UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, name.c_str()));
  const DWORD error = ::GetLastError();
  path_ = key;
  if (!mutex.Valid()) {
    // A mutex of that name made by a process of higher rights (an elevated instance) cannot be
    // opened by this one: it is held all the same. Any other failure (the name belongs to an
    // object of another kind) leaves no lock.
    state_ = error == ERROR_ACCESS_DENIED ? TState::HeldByOther : TState::Unavailable;
    if (state_ == TState::Unavailable) path_.clear();
    return;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    state_ = TState::HeldByOther;
    return;
  }
  handle_ = std::make_unique<THandle>(THandle{std::move(mutex)});
  state_ = TState::Held;
}

TInstanceLock::~TInstanceLock() = default;

}  // namespace quorvex::platform
