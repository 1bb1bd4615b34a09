// Socket owners from /proc/<pid>/fd, whose links to sockets read "socket:[<inode>]" (fs/proc/fd.c,
// sockfs_dname). Each process's descriptor folder is opened once and its links are read relative to
// it, so all of one process's answers come from that process even if its PID is reused meanwhile.
#include "platform/linux/socket_owners.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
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

// Gives each wanted inode among the process's sockets this PID, unless a lower PID holds it too;
// returns how many wanted inodes had no owner before. The owners' map itself is only read: its
// values are written atomically, so that two walks can share it.
std::size_t ScanProcess(int procFd, std::uint32_t pid, SocketOwners& owners) {
  constexpr std::string_view kPrefix = "socket:[";
  char fdPath[24];
  const auto end = std::to_chars(fdPath, fdPath + sizeof fdPath - 4, pid).ptr;
  std::memcpy(end, "/fd", 4);
  const UniqueDir dir =
      OpenDir(UniqueFd(::openat(procFd, fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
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
    if (wanted == owners.end()) continue;
    std::atomic_ref<std::uint32_t> owner(wanted->second);
    std::uint32_t current = owner.load(std::memory_order_relaxed);
    while ((current == 0 || pid < current) &&
           !owner.compare_exchange_weak(current, pid, std::memory_order_relaxed)) {
    }
    if (current == 0) ++resolved;
  }
  return resolved;
}

}  // namespace

void FindSocketOwners(const std::string& procRoot, SocketOwners& owners) {
  const auto unresolvedAtStart = static_cast<std::size_t>(std::count_if(
      owners.begin(), owners.end(), [](const auto& owner) { return owner.second == 0; }));
  if (unresolvedAtStart == 0) return;
  const UniqueFd procFd(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!procFd.Valid()) return;
  const std::vector<std::uint32_t> pids = ListPids(procFd.Get());

  // Two walks take the PIDs in ascending order from one counter, the system's time in readlinkat
  // spread over two cores. A walk stops taking PIDs once every wanted inode has an owner: every
  // PID not yet taken is higher than those that gave them, and a lower PID that holds a socket
  // too still wins it while its walk finishes.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> unresolved{unresolvedAtStart};
  const auto walk = [&] {
    for (;;) {
      if (unresolved.load(std::memory_order_relaxed) == 0) return;
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= pids.size()) return;
      const std::size_t resolved = ScanProcess(procFd.Get(), pids[index], owners);
      if (resolved != 0) unresolved.fetch_sub(resolved, std::memory_order_relaxed);
    }
  };
  std::thread second;
  if (pids.size() > 1 && std::thread::hardware_concurrency() > 1) {
    try {
      second = std::thread(walk);
    } catch (const std::system_error&) {
      // No second thread to be had: one walk does it all.
    }
  }
  walk();
  if (second.joinable()) second.join();
}

}  // namespace quorvex::platform
