// The TCP socket list from /proc/net/tcp, for kernels that refuse the netlink dump. Line format
// from net/ipv4/tcp_ipv4.c (get_tcp4_sock and friends):
//   sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
// Addresses are the __be32 printed as a host-endian hex number ("%08X"), so the parsed number has
// the same bytes in memory as the network-order field; ports are host numbers ("%04X").
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/linux/tcp_sockets.h"

namespace quorvex::platform {
namespace {

template <typename Number>
bool ParseNumber(std::string_view text, int base, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:0050" → address field and port.
bool ParseEndpoint(std::string_view text, std::uint32_t& addr, std::uint16_t& port) {
  const auto colon = text.find(':');
  if (colon != 8 || text.size() != 13) return false;
  return ParseNumber(text.substr(0, colon), 16, addr) &&
         ParseNumber(text.substr(colon + 1), 16, port);
}

bool ParseLine(const std::string& line, TcpSocket& socket) {
  std::istringstream fields(line);
  std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
  if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode)) {
    return false;
  }
  return ParseEndpoint(local, socket.LocalAddr, socket.LocalPort) &&
         ParseEndpoint(remote, socket.RemoteAddr, socket.RemotePort) &&
         ParseNumber(std::string_view(state), 16, socket.LinuxState) &&
         ParseNumber(std::string_view(inode), 10, socket.Inode);
}

}  // namespace

std::optional<std::vector<TcpSocket>> ReadTcpSocketsProcfs(const std::string& procRoot) {
  std::ifstream file(procRoot + "/net/tcp");
  if (!file) return std::nullopt;
  std::vector<TcpSocket> sockets;
  std::string line;
  std::getline(file, line);  // column titles
  while (std::getline(file, line)) {
    TcpSocket socket;
    if (ParseLine(line, socket)) sockets.push_back(socket);
  }
  if (file.bad()) return std::nullopt;
  return sockets;
}

}  // namespace quorvex::platform
