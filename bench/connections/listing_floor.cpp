// The floor of a connection listing on Linux: the least work any program must do to print the
// IPv4 TCP sockets with their owners. One inet_diag dump over NETLINK_SOCK_DIAG; one walk of
// every /proc/<pid>/fd with readlinkat; one exe and comm read per owning PID; a join by inode;
// one line per socket with a connected remote end (owner PID, name, local and remote address and
// port, state, path) written through one buffer. No database, no escaping, no sorting: the
// benchmark runs it beside quorvex-cli and ss to show what the kernel's interfaces cost alone.
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Socket {
  // Addresses are kept as the kernel gives them, in network byte order; ports are converted to
  // host order; the inode joins each socket to its owner.
  std::uint32_t local, remote, inode;
  std::uint16_t localPort, remotePort;
  std::uint8_t state;
};

// Returns true only once NLMSG_DONE arrives. An error message, a failed recv or end of stream
// gives false, and any sockets already appended stay in the vector.
bool Dump(std::vector<Socket>& sockets) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  // Every state bit is set, so listening and closing sockets are dumped too.
  message.request.idiag_states = ~0U;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
    ::close(fd);
    return false;
  }
  // One static 64 KiB buffer is reused by every recv.
  static char buffer[64 * 1024];
  for (;;) {
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    if (received <= 0) break;
    auto remaining = static_cast<unsigned>(received);
    // A single datagram can carry many messages; NLMSG_NEXT advances and shrinks remaining until
    // NLMSG_OK fails.
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
        ::close(fd);
        return header->nlmsg_type == NLMSG_DONE;
      }
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      // For AF_INET only the first 32-bit word of each address array is used.
      sockets.push_back({diag->id.idiag_src[0], diag->id.idiag_dst[0], diag->idiag_inode,
                         ntohs(diag->id.idiag_sport), ntohs(diag->id.idiag_dport),
                         diag->idiag_state});
    }
  }
  ::close(fd);
  return false;
}

// Records only inodes that main has already keyed, and keeps the first PID found for each, so a
// socket shared by several processes gets the first one in readdir order.
void Owners(std::unordered_map<std::uint32_t, std::uint32_t>& owners) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return;
  char path[64], link[64];
  while (const dirent* entry = ::readdir(proc)) {
    // Only entries starting with a digit from 1 to 9 are process directories.
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const auto pid = static_cast<std::uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
    std::snprintf(path, sizeof path, "/proc/%u/fd", pid);
    DIR* fds = ::opendir(path);
    // Unreadable fd directories are skipped, and their sockets keep owner 0.
    if (fds == nullptr) continue;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      // Reads at most 63 bytes to leave room for the terminator. A length under 9 cannot hold
      // "socket:[" plus a digit, and strtoul stops at the closing bracket.
      const ssize_t length = ::readlinkat(::dirfd(fds), fd->d_name, link, sizeof link - 1);
      if (length < 9 || std::memcmp(link, "socket:[", 8) != 0) continue;
      link[length] = '\0';
      const auto inode = static_cast<std::uint32_t>(std::strtoul(link + 8, nullptr, 10));
      const auto found = owners.find(inode);
      if (found != owners.end() && found->second == 0) found->second = pid;
    }
    ::closedir(fds);
  }
  ::closedir(proc);
}

struct Process {
  std::string name, path;
};

Process ReadProcess(std::uint32_t pid) {
  Process process;
  char path[64], text[4096];
  std::snprintf(path, sizeof path, "/proc/%u/exe", pid);
  const ssize_t length = ::readlink(path, text, sizeof text);
  if (length > 0) process.path.assign(text, static_cast<std::size_t>(length));
  std::snprintf(path, sizeof path, "/proc/%u/comm", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t read = ::read(fd, text, sizeof text);
    // Drops the last byte read, which is the newline that ends comm.
    if (read > 0) process.name.assign(text, static_cast<std::size_t>(read) - 1);
    ::close(fd);
  }
  return process;
}

// Prints the bytes in memory order, which for a network-order address is dotted order: 7f 00 00 01
// prints as 127.0.0.1. It returns the end of the text so calls can chain.
char* Address(char* out, std::uint32_t field) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&field);
  return out + std::sprintf(out, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace

int main() {
  std::vector<Socket> sockets;
  if (!Dump(sockets)) return 1;
  std::unordered_map<std::uint32_t, std::uint32_t> owners;
  owners.reserve(sockets.size());
  // Duplicate inodes collapse into one key, each starting with owner 0.
  for (const Socket& socket : sockets) owners.emplace(socket.inode, 0);
  Owners(owners);
  std::unordered_map<std::uint32_t, Process> processes;
  std::string out;
  out.reserve(sockets.size() * 96);
  char line[256];
  for (const Socket& socket : sockets) {
    const std::uint32_t pid = owners[socket.inode];
    // Skips sockets with no owner found and those with remote address 0, meaning no connected
    // remote end.
    if (pid == 0 || socket.remote == 0) continue;
    // Each owner's exe and comm are read once and cached for its later sockets.
    auto [process, added] = processes.try_emplace(pid);
    if (added) process->second = ReadProcess(pid);
    char* at = line + std::sprintf(line, "%u\t%s\t", pid, process->second.name.c_str());
    at = Address(at, socket.local);
    at += std::sprintf(at, "\t%u\t", socket.localPort);
    at = Address(at, socket.remote);
    at += std::sprintf(at, "\t%u\t%u\t", socket.remotePort, socket.state);
    out.append(line, static_cast<std::size_t>(at - line));
    // The path is appended outside the 256-byte line buffer, so a long path cannot overrun it.
    out += process->second.path;
    out += '\n';
  }
  // Exits with 0 only if every byte is written.
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
