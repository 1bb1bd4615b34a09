// The process list and executable paths from procfs. Each process is read through one directory
// fd of /proc/<pid>, so that its facts all come from the same process even if its PID is reused
// during the walk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>

#include "platform/linux/procfs.h"
#include "platform/linux/unique_dir.h"
#include "platform/linux/unique_fd.h"
#include "platform/process_list.h"

namespace quorvex::platform {
namespace {

// procfs links are at most a page long (d_path); a fixture symlink at most PATH_MAX.
constexpr std::size_t kLinkLimit = 64 * 1024;

std::optional<std::string> ReadLinkAt(int dirfd, const char* name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dirfd, name, target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    // readlink cuts silently when the buffer is full: try again with more room.
    if (target.size() >= kLinkLimit) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

std::optional<std::string> ReadFileAt(int dirfd, const char* name) {
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  std::string text;
  char piece[1024];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), piece, sizeof piece);
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(piece, static_cast<std::size_t>(n));
  }
}

std::optional<std::uint32_t> ParsePid(std::string_view text) {
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return pid;
}

// The kernel's name of the process: field 2 of stat, between the first '(' and the last ')'.
std::optional<std::string> ParseKernelName(std::string_view stat) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  return std::string(stat.substr(open + 1, close - open - 1));
}

// fs/d_path.c: the path of an unlinked file gets this suffix.
constexpr std::string_view kDeletedMark = " (deleted)";

// Whether the " (deleted)" at the end of an exe target is the kernel's mark: it is not when the
// target text names the very file the link leads to (a file named "x (deleted)").
bool KernelMarkedUnlinked(int process_dir, const std::string& target) {
  if (!target.ends_with(kDeletedMark)) return false;
  struct stat executable {};
  struct stat named {};
  if (::fstatat(process_dir, "exe", &executable, 0) != 0) return true;
  if (::stat(target.c_str(), &named) != 0) return true;
  return executable.st_dev != named.st_dev || executable.st_ino != named.st_ino;
}

}  // namespace

std::optional<std::uint64_t> ParseStartTime(std::string_view stat) {
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // proc(5): after the name come field 3 (state) onwards; the start time is field 22.
  constexpr int kFieldsToSkip = 22 - 3;
  for (int field = 0; field < kFieldsToSkip; ++field) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const auto blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(blank);
  }
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  std::uint64_t start = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), start);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  return start;
}

std::string ImageNameFromExeTarget(std::string_view target, bool unlinked) {
  if (unlinked && target.ends_with(kDeletedMark)) target.remove_suffix(kDeletedMark.size());
  const auto slash = target.rfind('/');
  if (slash != std::string_view::npos) target.remove_prefix(slash + 1);
  return std::string(target);
}

std::optional<std::vector<ProcessRecord>> ListProcessesIn(const std::string& proc_root) {
  UniqueDir dir(::opendir(proc_root.c_str()));
  if (!dir) return std::nullopt;
  const int root = ::dirfd(dir.get());

  std::vector<ProcessRecord> processes;
  while (const dirent* entry = ::readdir(dir.get())) {
    const auto pid = ParsePid(entry->d_name);
    if (!pid) continue;
    UniqueFd process(::openat(root, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process.Valid()) continue;  // ended since the directory was read
    const auto stat = ReadFileAt(process.Get(), "stat");
    if (!stat) continue;
    const auto start_time = ParseStartTime(*stat);
    auto kernel_name = ParseKernelName(*stat);
    if (!start_time || !kernel_name) continue;

    ProcessRecord record;
    record.pid = *pid;
    record.start_time = *start_time;
    // Kernel threads have no executable, and another user's exe link is closed to us without
    // privilege: the kernel's name (at most 15 bytes) stands in for the file name then.
    if (const auto target = ReadLinkAt(process.Get(), "exe"); target && !target->empty()) {
      record.image_name =
          ImageNameFromExeTarget(*target, KernelMarkedUnlinked(process.Get(), *target));
    } else {
      record.image_name = std::move(*kernel_name);
    }
    processes.push_back(std::move(record));
  }
  return processes;
}

std::string ProcessImagePathIn(const std::string& proc_root, std::uint32_t pid) {
  // One fact of one process: a single readlink, no directory fd needed.
  const std::string link = proc_root + "/" + std::to_string(pid) + "/exe";
  return ReadLinkAt(AT_FDCWD, link.c_str()).value_or(std::string());
}

std::optional<std::uint64_t> ProcessStartTimeIn(const std::string& proc_root, std::uint32_t pid) {
  UniqueFd process(
      ::open((proc_root + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!process.Valid()) return std::nullopt;
  const auto stat = ReadFileAt(process.Get(), "stat");
  if (!stat) return std::nullopt;
  return ParseStartTime(*stat);
}

ImageNameRules SystemImageNameRules() {
  return ImageNameRules::Exact;
}

}  // namespace quorvex::platform
