// ReplaceFile: mkstemp beside the target, write, fsync, rename(2), which replaces the name
// atomically (POSIX), then fsync of the folder so that the rename itself survives a crash.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/unique_fd.h"

namespace quorvex::platform {
namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// With RLIMIT_FSIZE reached, write(2) raises SIGXFSZ, whose default action ends the process
// before it can remove its temporary file; ignored, the write fails with EFBIG instead.
class IgnoreFileSizeSignal {
 public:
  IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~IgnoreFileSizeSignal() { ::sigaction(SIGXFSZ, &saved_, nullptr); }
  IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
  IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

 private:
  struct sigaction saved_ {};
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return Reason(ENOENT);
  mode_t mode;
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) return "it is a folder";
    if (!S_ISREG(target.st_mode)) return "it is not a regular file (a device, pipe or socket)";
    mode = target.st_mode & 0777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    return Reason(errno);
  }

  const std::string folder = FolderOf(path);
  const std::string base = path.substr(path.rfind('/') + 1);
  std::string name = (folder == "/" ? "" : folder) + "/." + base + ".XXXXXX";
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.Valid()) return Reason(errno);
  TemporaryName temporary(name);

  const IgnoreFileSizeSignal ignore;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Reason(errno);
    if (n == 0) return Reason(EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.Get(), mode) != 0 || ::fsync(fd.Get()) != 0) return Reason(errno);
  if (::close(fd.Release()) != 0) return Reason(errno);
  if (::rename(temporary.Path().c_str(), path.c_str()) != 0) return Reason(errno);
  temporary.Keep();
  // The data is safe already; a folder that cannot be synced only loses crash safety.
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
  return std::nullopt;
}

}  // namespace quorvex::platform
