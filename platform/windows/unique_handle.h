// Ownership of one kernel object handle: closed exactly once, when the owner goes out of scope.
#pragma once

#include <windows.h>

#include <utility>

namespace quorvex::platform {

class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  // Both null and INVALID_HANDLE_VALUE mean no handle, as the API's functions answer either.
  explicit UniqueHandle(HANDLE handle) noexcept
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const noexcept { return handle_; }
  bool Valid() const noexcept { return handle_ != nullptr; }
  [[nodiscard]] HANDLE Release() noexcept { return std::exchange(handle_, nullptr); }
  void Reset() noexcept {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace quorvex::platform
