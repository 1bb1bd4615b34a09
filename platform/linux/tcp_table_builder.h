// The IP Helper's TCP table with owning processes (the layout of MIB_TCPTABLE_OWNER_PID), built
// from the kernel's socket list and the socket owners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/privileged_helper.h"
#include "platform/linux/socket_owners.h"
#include "platform/linux/tcp_sockets.h"

namespace quorvex::platform {

inline constexpr std::size_t kTcpTableRowSize = 24;  // six 32-bit fields

// The table's state code (1 CLOSED .. 12 DELETE_TCB) for a Linux TCP state; 0 for a state the table
// has no code for.
std::uint32_t TableStateFromLinux(std::uint8_t linuxState) noexcept;

// A complete table: the 32-bit row count, then one 24-byte row per socket whose state has a code
// (state, local address, local port, remote address, remote port, owning PID; little-endian
// numbers, addresses and ports in network byte order, ports in the low 16 bits). Rows are sorted
// numerically by local address, local port, remote address, remote port, then state and PID so
// that equal endpoints (SO_REUSEPORT listeners) keep one order too. A socket without an entry in
// `owners` gets PID 0.
std::vector<std::byte> BuildTcpTableOwnerPid(const std::vector<TcpSocket>& sockets,
                                             const SocketOwners& owners);

// The byte counts of the sockets that have them, keyed by their two ends.
TcpByteCountTable ByteCountsOf(const std::vector<TcpSocket>& sockets);

// Reads the socket list (the netlink dump unless `tryNetlink` is false or the kernel refuses it,
// then `procRoot`/net/tcp), finds the owners and builds the table. Nothing when neither source
// can be read. The owners come from `helper` when one is given and answers, else from this
// program's own scan of `procRoot`. With `byteCounts`, the dump also asks for the byte counts and
// they are stored there; a list from /proc/net/tcp, which has none, leaves it empty.
std::optional<std::vector<std::byte>> ReadTcpTableOwnerPid(
    const std::string& procRoot, bool tryNetlink, PrivilegedHelper* helper = nullptr,
    std::optional<TcpByteCountTable>* byteCounts = nullptr);

}  // namespace quorvex::platform
