// The TCP socket list from one inet_diag dump over NETLINK_SOCK_DIAG, the interface ss(8) reads:
// Documentation/networking and include/uapi/linux/inet_diag.h.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/linux/tcp_sockets.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::platform {
namespace {

bool SendDumpRequest(int fd, bool withByteCounts) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.header.nlmsg_seq = 1;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0U;  // every state, listening and connected alike
  if (withByteCounts) message.request.idiag_ext = 1U << (INET_DIAG_INFO - 1);

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  for (;;) {
    const ssize_t sent = ::sendto(fd, &message, sizeof message, 0,
                                  reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    if (sent == static_cast<ssize_t>(sizeof message)) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

TcpSocket FromDiagMessage(const inet_diag_msg& diag) {
  TcpSocket socket;
  socket.LinuxState = diag.idiag_state;
  // inet_diag_sockid carries addresses and ports in network byte order.
  socket.LocalAddr = diag.id.idiag_src[0];
  socket.LocalPort = ntohs(diag.id.idiag_sport);
  socket.RemoteAddr = diag.id.idiag_dst[0];
  socket.RemotePort = ntohs(diag.id.idiag_dport);
  socket.Inode = diag.idiag_inode;
  return socket;
}

// The byte counters from the attributes after inet_diag_msg. struct tcp_info grows with kernel
// versions and the kernel sends the length it has, so a payload too short to hold both counters
// (kernels before 4.1) gives none.
std::optional<TcpByteCounts> ByteCountsFromAttributes(const nlmsghdr* header) {
  constexpr std::size_t kAttributesAt = NLMSG_LENGTH(NLMSG_ALIGN(sizeof(inet_diag_msg)));
  if (header->nlmsg_len < kAttributesAt) return std::nullopt;
  auto remaining = static_cast<unsigned>(header->nlmsg_len - kAttributesAt);
  const auto* attribute =
      reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(header) + kAttributesAt);
  constexpr std::size_t kNeeded =
      offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);
  for (; RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
    if (attribute->rta_type != INET_DIAG_INFO) continue;
    if (RTA_PAYLOAD(attribute) < kNeeded) return std::nullopt;
    const auto* payload = static_cast<const char*>(RTA_DATA(attribute));
    TcpByteCounts counts;
    std::memcpy(&counts.BytesAcked, payload + offsetof(tcp_info, tcpi_bytes_acked),
                sizeof counts.BytesAcked);
    std::memcpy(&counts.BytesReceived, payload + offsetof(tcp_info, tcpi_bytes_received),
                sizeof counts.BytesReceived);
    return counts;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<TcpSocket>> ReadTcpSocketsNetlink(bool withByteCounts) {
  const UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd.Valid() || !SendDumpRequest(fd.Get(), withByteCounts)) return std::nullopt;

  std::vector<TcpSocket> sockets;
  // The kernel sizes dump datagrams to the reader's largest buffer, at most 32 KiB
  // (net/netlink/af_netlink.c, netlink_recvmsg), so each fits whole.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(fd.Get(), &message, 0);
    if (received < 0 && errno == EINTR) continue;
    // A cut datagram loses sockets: no list rather than a short one.
    if (received <= 0 || (message.msg_flags & MSG_TRUNC) != 0) return std::nullopt;
    auto remaining = static_cast<unsigned>(received);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data());
         NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == NLMSG_DONE) return sockets;
      if (header->nlmsg_type == NLMSG_ERROR) return std::nullopt;
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
      inet_diag_msg diag;
      std::memcpy(&diag, NLMSG_DATA(header), sizeof diag);
      if (diag.idiag_family != AF_INET) continue;
      sockets.push_back(FromDiagMessage(diag));
      if (withByteCounts) sockets.back().Bytes = ByteCountsFromAttributes(header);
    }
  }
}

}  // namespace quorvex::platform
