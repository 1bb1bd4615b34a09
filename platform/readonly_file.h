// A file opened for reading only, read at explicit positions. The location database is read
// through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace quorvex::platform {

class ReadOnlyFile {
 public:
  // Opens an existing regular file for reading. Nothing, with `error` set, when that fails; a
  // folder gives EISDIR, any other kind of file (a pipe, a device) EINVAL, so that opening never
  // blocks and a read never waits.
  static std::optional<ReadOnlyFile> Open(const std::string& path, std::error_code& error);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The file's size now, in bytes.
  std::uint64_t Size() const;

  // Reads up to `count` bytes at `offset` into `buffer`; returns the number read, fewer at the
  // end of the file (0 at or past it) or when the system fails the read. Never fails otherwise.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

 private:
  // The system's handle of the open file (a descriptor on POSIX systems); -1 for none.
  explicit ReadOnlyFile(std::intptr_t handle) noexcept : handle_(handle) {}
  // Closes a handle other than -1 (each system's file).
  static void Close(std::intptr_t handle) noexcept;
  std::intptr_t handle_ = -1;
};

}  // namespace quorvex::platform
