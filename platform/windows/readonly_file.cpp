// ReadOnlyFile over a file handle opened with every share mode, so that the file can still be
// replaced or deleted while it is open (as the POSIX build allows); callers that must not see it
// change copy what they need at once (geo/qqwry.cpp). Reads name their offset, so no shared file
// position is involved.
#include <windows.h>

#include <cerrno>

#include "platform/readonly_file.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {
namespace {

HANDLE AsHandle(std::intptr_t handle) noexcept {
  return reinterpret_cast<HANDLE>(handle);
}

std::error_code SystemError(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category());
}

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path, std::error_code& error) {
  const std::wstring wide = WidenUtf8(path);
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too, so that it can be told apart below.
  const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemError(::GetLastError());
    return std::nullopt;
  }
  ReadOnlyFile file(reinterpret_cast<std::intptr_t>(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    error = std::error_code(EINVAL, std::generic_category());
    return std::nullopt;
  }
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = SystemError(::GetLastError());
    return std::nullopt;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = std::error_code(EISDIR, std::generic_category());
    return std::nullopt;
  }
  error.clear();
  return file;
}

void ReadOnlyFile::Close(std::intptr_t handle) noexcept {
  if (handle != -1) ::CloseHandle(AsHandle(handle));
}

std::uint64_t ReadOnlyFile::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(handle_), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(INT64_MAX)) break;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t rest = count - done;
    const DWORD chunk = rest > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest);
    DWORD n = 0;
    if (!::ReadFile(AsHandle(handle_), out + done, chunk, &n, &position) || n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace quorvex::platform
