// ReadOnlyFile over a plain descriptor. Linux has no share modes, so nothing keeps another
// program from writing the file while we hold it; callers that must not see it change copy what
// they need at once (geo/qqwry.cpp).
#include "platform/readonly_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvex::platform {

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path, std::error_code& error) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  ReadOnlyFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::error_code(errno, std::generic_category());
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = std::error_code(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category());
    return std::nullopt;
  }
  error.clear();
  return file;
}

void ReadOnlyFile::Close(std::intptr_t handle) noexcept {
  if (handle >= 0) ::close(static_cast<int>(handle));
}

std::uint64_t ReadOnlyFile::Size() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = offset + done;
    if (at > static_cast<std::uint64_t>(INT64_MAX)) break;  // beyond what off_t can name
    const ssize_t n =
        ::pread(static_cast<int>(handle_), out + done, count - done, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace quorvex::platform
