// Socket owners from /proc/<pid>/fd, whose links to sockets read "socket:[<inode>]" (fs/proc/fd.c,
// sockfs_dname). Each process's descriptor folder is opened once and its links are read relative to
// it, so all of one process's answers come from that process even if its PID is reused meanwhile.
#include "platform/linux/socket_owners.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/linux/unique_dir.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::platform {
namespace {

template <typename Number>
bool ParseDecimal(std::string_view text, Number& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::uint32_t> ListPids(int procFd) {
  std::vector<std::uint32_t> pids;
  const UniqueDir dir =
      OpenDir(UniqueFd(::openat(procFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!dir) return pids;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::uint32_t pid = 0;
    if (ParseDecimal(std::string_view(entry->d_name), pid) && pid != 0) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Records the process's sockets; returns how many wanted inodes it resolved.
std::size_t ScanProcess(int procFd, std::uint32_t pid, SocketOwners& owners) {
  constexpr std::string_view kPrefix = "socket:[";
  const std::string fdPath = std::to_string(pid) + "/fd";
  const UniqueDir dir =
      OpenDir(UniqueFd(::openat(procFd, fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!dir) return 0;  // gone, or another user's process without the privilege to look
  const int dirFd = ::dirfd(dir.get());
  std::size_t resolved = 0;
  char target[64];
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t length = ::readlinkat(dirFd, entry->d_name, target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) continue;
    const std::string_view link(target, static_cast<std::size_t>(length));
    if (!link.starts_with(kPrefix) || !link.ends_with(']')) continue;
    std::uint64_t inode = 0;
    if (!ParseDecimal(link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1), inode)) {
      continue;
    }
    const auto wanted = owners.find(inode);
    if (wanted != owners.end() && wanted->second == 0) {
      wanted->second = pid;
      ++resolved;
    }
  }
  return resolved;
}

}  // namespace

void FindSocketOwners(const std::string& procRoot, SocketOwners& owners) {
  std::size_t unresolved = std::count_if(owners.begin(), owners.end(),
                                         [](const auto& owner) { return owner.second == 0; });
  if (unresolved == 0) return;
  const UniqueFd procFd(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!procFd.Valid()) return;
  for (const std::uint32_t pid : ListPids(procFd.Get())) {
    unresolved -= ScanProcess(procFd.Get(), pid, owners);
    if (unresolved == 0) break;  // ascending order: every later PID could only lose the tie
  }
}

}  // namespace quorvex::platform
