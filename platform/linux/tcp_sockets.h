// The kernel's list of IPv4 TCP sockets of this network namespace, every state, as the socket
// diagnostics interface or /proc/net/tcp report it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/tcp_byte_counts.h"

namespace quorvex::platform {

struct TcpSocket {
  std::uint8_t LinuxState =
      0;  // TCP_ESTABLISHED (1) .. TCP_BOUND_INACTIVE (13), include/net/tcp_states.h
  std::uint32_t LocalAddr = 0;   // network byte order: first octet at the lowest address
  std::uint16_t LocalPort = 0;   // host byte order
  std::uint32_t RemoteAddr = 0;  // network byte order; 0 when there is no remote end
  std::uint16_t RemotePort = 0;  // host byte order
  std::uint64_t Inode = 0;       // 0 when no file refers to the socket (TIME-WAIT, request sockets)
  std::optional<TcpByteCounts> Bytes;  // only from a dump that asked for them
  bool operator==(const TcpSocket&) const = default;
};

// One NETLINK_SOCK_DIAG inet_diag dump of every AF_INET TCP socket. Nothing when the kernel
// refuses the dump (no netlink, sock_diag not built, a seccomp or LSM veto) or it breaks off.
// With `withByteCounts` the dump also asks for each socket's TCP information (INET_DIAG_INFO) and
// fills Bytes where the kernel gives it.
std::optional<std::vector<TcpSocket>> ReadTcpSocketsNetlink(bool withByteCounts = false);

// The same list from `procRoot`/net/tcp (procRoot is "/proc" outside tests). Nothing when the file
// cannot be read; lines that do not parse are skipped.
std::optional<std::vector<TcpSocket>> ReadTcpSocketsProcfs(const std::string& procRoot);

}  // namespace quorvex::platform
