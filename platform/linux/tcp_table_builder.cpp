// Linux sockets into the IP Helper's row format.
#include "platform/linux/tcp_table_builder.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

namespace quorvex::platform {
namespace {

// Linux states (include/net/tcp_states.h) and their codes in the table:
//   Linux               code  table state
//   ESTABLISHED    (1)     5  ESTAB
//   SYN_SENT       (2)     3  SYN_SENT
//   SYN_RECV       (3)     4  SYN_RCVD      (a fast-open child socket)
//   FIN_WAIT1      (4)     6  FIN_WAIT1
//   FIN_WAIT2      (5)     7  FIN_WAIT2
//   TIME_WAIT      (6)    11  TIME_WAIT
//   CLOSE          (7)     1  CLOSED
//   CLOSE_WAIT     (8)     8  CLOSE_WAIT
//   LAST_ACK       (9)    10  LAST_ACK
//   LISTEN        (10)     2  LISTEN
//   CLOSING       (11)     9  CLOSING
//   NEW_SYN_RECV  (12)     4  SYN_RCVD      (a request socket: SYN received, handshake pending)
//   BOUND_INACTIVE(13)     1  CLOSED        (bound, neither listening nor connected)
// DELETE_TCB (12) names a Windows-only transient and is never produced.
constexpr std::array<std::uint32_t, 14> kTableState = {0, 5, 3, 4, 6, 7, 11, 1, 8, 10, 2, 9, 4, 1};

struct Row {
  std::uint32_t State, LocalAddr, LocalPort, RemoteAddr, RemotePort, OwningPid;
};
static_assert(sizeof(Row) == kTcpTableRowSize);

// Network byte order in the low 16 bits: the port's high byte at the lowest address.
std::uint32_t PortField(std::uint16_t port) noexcept {
  return htons(port);
}

auto SortKey(const Row& row) {
  return std::make_tuple(ntohl(row.LocalAddr), ntohs(static_cast<std::uint16_t>(row.LocalPort)),
                         ntohl(row.RemoteAddr), ntohs(static_cast<std::uint16_t>(row.RemotePort)),
                         row.State, row.OwningPid);
}

// The helper runs the same scan over the whole of /proc with its capabilities. False when it did
// not answer, and `owners` is left as it was.
bool HelperFindsOwners(PrivilegedHelper* helper, SocketOwners& owners) {
  if (helper == nullptr) return false;
  std::vector<std::uint64_t> inodes;
  inodes.reserve(owners.size());
  for (const auto& [inode, pid] : owners) inodes.push_back(inode);
  const auto answers = helper->Owners(inodes);
  if (!answers) return false;
  for (const helper::OwnerAnswer& answer : *answers) {
    const auto wanted = owners.find(answer.inode);
    if (wanted != owners.end()) wanted->second = answer.pid;
  }
  return true;
}

}  // namespace

std::uint32_t TableStateFromLinux(std::uint8_t linuxState) noexcept {
  return linuxState < kTableState.size() ? kTableState[linuxState] : 0;
}

std::vector<std::byte> BuildTcpTableOwnerPid(const std::vector<TcpSocket>& sockets,
                                             const SocketOwners& owners) {
  std::vector<Row> rows;
  rows.reserve(sockets.size());
  for (const TcpSocket& socket : sockets) {
    const std::uint32_t state = TableStateFromLinux(socket.LinuxState);
    if (state == 0) continue;
    std::uint32_t pid = 0;
    if (socket.Inode != 0) {
      const auto owner = owners.find(socket.Inode);
      if (owner != owners.end()) pid = owner->second;
    }
    rows.push_back({state, socket.LocalAddr, PortField(socket.LocalPort), socket.RemoteAddr,
                    PortField(socket.RemotePort), pid});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return SortKey(a) < SortKey(b); });

  const auto count = static_cast<std::uint32_t>(rows.size());
  std::vector<std::byte> table(sizeof count + rows.size() * sizeof(Row));
  std::memcpy(table.data(), &count, sizeof count);
  if (!rows.empty())
    std::memcpy(table.data() + sizeof count, rows.data(), rows.size() * sizeof(Row));
  return table;
}

TcpByteCountTable ByteCountsOf(const std::vector<TcpSocket>& sockets) {
  TcpByteCountTable counts;
  for (const TcpSocket& socket : sockets) {
    if (!socket.Bytes) continue;
    counts.emplace(
        TcpEndpointPair{socket.LocalAddr, socket.LocalPort, socket.RemoteAddr, socket.RemotePort},
        *socket.Bytes);
  }
  return counts;
}

std::optional<std::vector<std::byte>> ReadTcpTableOwnerPid(
    const std::string& procRoot, bool tryNetlink, PrivilegedHelper* helper,
    std::optional<TcpByteCountTable>* byteCounts) {
  std::optional<std::vector<TcpSocket>> sockets;
  if (tryNetlink) sockets = ReadTcpSocketsNetlink(byteCounts != nullptr);
  if (sockets && byteCounts != nullptr) *byteCounts = ByteCountsOf(*sockets);
  if (!sockets) sockets = ReadTcpSocketsProcfs(procRoot);
  if (!sockets) return std::nullopt;
  SocketOwners owners;
  owners.reserve(sockets->size());
  for (const TcpSocket& socket : *sockets) {
    if (socket.Inode != 0) owners.emplace(socket.Inode, 0);
  }
  if (!HelperFindsOwners(helper, owners)) FindSocketOwners(procRoot, owners);
  return BuildTcpTableOwnerPid(*sockets, owners);
}

}  // namespace quorvex::platform
