// Interface addresses from two rtnetlink dumps (rtnetlink(7)): RTM_GETLINK gives the interfaces
// in the kernel's order with their IFF_* flags, RTM_GETADDR the IPv4 addresses with the IFA_F_*
// state flags that getifaddrs(3) does not report.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_map>

#include "platform/interface_addresses.h"
#include "platform/linux/address_flags.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::platform {
namespace {

[[noreturn]] void ThrowSystemError(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

class RouteSocket {
 public:
  RouteSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (!fd_.Valid()) ThrowSystemError(errno, "rtnetlink socket");
  }

  // Sends one dump request and hands every answer message to `on_message` until NLMSG_DONE.
  // Returns false when the kernel marked the dump as interrupted by a change (NLM_F_DUMP_INTR).
  template <typename Header, typename OnMessage>
  bool Dump(std::uint16_t type, std::uint16_t answer_type, const Header& header,
            OnMessage on_message) {
    struct {
      nlmsghdr nl;
      Header body;
    } request{};
    request.nl.nlmsg_len = NLMSG_LENGTH(sizeof(Header));
    request.nl.nlmsg_type = type;
    request.nl.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.nl.nlmsg_seq = ++sequence_;
    request.body = header;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd_.Get(), &request, request.nl.nlmsg_len, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
      ThrowSystemError(errno, "rtnetlink request");
    }

    bool consistent = true;
    for (;;) {
      sockaddr_nl sender{};
      socklen_t sender_length = sizeof sender;
      const ssize_t received = ::recvfrom(fd_.Get(), buffer_.data(), kBufferBytes, MSG_TRUNC,
                                          reinterpret_cast<sockaddr*>(&sender), &sender_length);
      if (received < 0) {
        if (errno == EINTR) continue;
        ThrowSystemError(errno, "rtnetlink answer");
      }
      if (static_cast<std::size_t>(received) > kBufferBytes) {
        ThrowSystemError(EMSGSIZE, "rtnetlink answer");
      }
      if (sender.nl_pid != 0) continue;  // only the kernel answers a dump
      auto left = static_cast<unsigned>(received);
      for (auto* message = reinterpret_cast<nlmsghdr*>(buffer_.data()); NLMSG_OK(message, left);
           message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_seq != sequence_) continue;
        if (message->nlmsg_flags & NLM_F_DUMP_INTR) consistent = false;
        if (message->nlmsg_type == NLMSG_DONE) return consistent;
        if (message->nlmsg_type == NLMSG_ERROR) {
          const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
          if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) {
            ThrowSystemError(EBADMSG, "rtnetlink answer");
          }
          ThrowSystemError(-error->error, "rtnetlink dump");
        }
        if (message->nlmsg_type == answer_type) on_message(*message);
      }
    }
  }

 private:
  UniqueFd fd_;
  std::uint32_t sequence_ = 0;
  static constexpr std::size_t kBufferBytes = 64 * 1024;  // above the kernel's 32 KiB dump skb
  std::vector<std::uint64_t> buffer_ = std::vector<std::uint64_t>(kBufferBytes / 8);
};

struct Link {
  std::size_t position;
  bool loopback;
};

std::unordered_map<int, Link> ReadLinks(RouteSocket& socket, bool& consistent) {
  std::unordered_map<int, Link> links;
  ifinfomsg request{};
  request.ifi_family = AF_UNSPEC;
  consistent = socket.Dump(RTM_GETLINK, RTM_NEWLINK, request, [&](const nlmsghdr& message) {
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    links.emplace(info->ifi_index, Link{links.size(), (info->ifi_flags & IFF_LOOPBACK) != 0});
  });
  return links;
}

struct RawAddress {
  int interface_index;
  InterfaceAddress address;
};

std::vector<RawAddress> ReadAddresses(RouteSocket& socket, bool& consistent) {
  std::vector<RawAddress> addresses;
  ifaddrmsg request{};
  request.ifa_family = AF_INET;
  consistent = socket.Dump(RTM_GETADDR, RTM_NEWADDR, request, [&](const nlmsghdr& message) {
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    if (info->ifa_family != AF_INET) return;
    std::uint32_t flags = info->ifa_flags;  // the low 8 bits; IFA_FLAGS holds all 32
    const rtattr* local = nullptr;
    const rtattr* peer = nullptr;
    int left = static_cast<int>(IFA_PAYLOAD(&message));
    for (const rtattr* attr = IFA_RTA(info); RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
      const auto payload = RTA_PAYLOAD(attr);
      if (attr->rta_type == IFA_LOCAL && payload == 4) local = attr;
      if (attr->rta_type == IFA_ADDRESS && payload == 4) peer = attr;
      if (attr->rta_type == IFA_FLAGS && payload == 4) {
        std::memcpy(&flags, RTA_DATA(attr), 4);
      }
    }
    // On a point-to-point link IFA_ADDRESS is the far end; IFA_LOCAL is always our own.
    const rtattr* own = local != nullptr ? local : peer;
    if (own == nullptr) return;
    RawAddress raw{static_cast<int>(info->ifa_index), {}};
    std::memcpy(&raw.address.address, RTA_DATA(own), 4);
    raw.address.preferred = IsPreferredAddress(flags);
    addresses.push_back(raw);
  });
  return addresses;
}

}  // namespace

std::vector<InterfaceAddress> ListIPv4InterfaceAddresses() {
  RouteSocket socket;
  // A dump that an interface or address change interrupted may miss entries: read again.
  constexpr int kAttempts = 3;
  std::unordered_map<int, Link> links;
  std::vector<RawAddress> addresses;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool links_consistent = true;
    bool addresses_consistent = true;
    links = ReadLinks(socket, links_consistent);
    addresses = ReadAddresses(socket, addresses_consistent);
    if (links_consistent && addresses_consistent) break;
  }

  // The kernel dumps addresses interface by interface; ordering them by the link dump makes the
  // interface order explicit. An address whose interface vanished in between goes last.
  const auto position = [&](const RawAddress& raw) {
    const auto link = links.find(raw.interface_index);
    return link == links.end() ? links.size() : link->second.position;
  };
  std::stable_sort(
      addresses.begin(), addresses.end(),
      [&](const RawAddress& a, const RawAddress& b) { return position(a) < position(b); });

  std::vector<InterfaceAddress> result;
  result.reserve(addresses.size());
  for (RawAddress& raw : addresses) {
    const auto link = links.find(raw.interface_index);
    raw.address.loopback_interface = link != links.end() && link->second.loopback;
    // Linux knows no receive-only interface: receive_only_interface stays false.
    result.push_back(raw.address);
  }
  return result;
}

}  // namespace quorvex::platform
