// The machine's own IPv4 addresses for the remote-only filter.
#include "net/local_addresses.h"

#include <cstring>

#include "net/local_address_filter.h"
#include "platform/interface_addresses.h"

namespace quorvex::net {

std::string DottedAddress(std::uint32_t network_order) {
  unsigned char octets[4];
  std::memcpy(octets, &network_order, sizeof octets);  // network order: first octet first
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(octets[i]);
  }
  return text;
}

void AppendUsableAddresses(const std::vector<platform::InterfaceAddress>& addresses,
                           std::vector<std::string>& FLocalIpAddresses) {
  // Linux knows no receive-only interface, so loopback is the one kind of interface left out.
  for (const platform::InterfaceAddress& address : addresses) {
    if (address.loopback_interface || !address.preferred) continue;
    FLocalIpAddresses.push_back(DottedAddress(address.address));
  }
}

void AddLocalIpAddresses(std::vector<std::string>& FLocalIpAddresses) {
  // The query runs before anything is appended, so a failure leaves the list as it was.
  AppendUsableAddresses(platform::ListIPv4InterfaceAddresses(), FLocalIpAddresses);
}

}  // namespace quorvex::net
