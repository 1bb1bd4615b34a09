// The machine's own IPv4 addresses for the remote-only filter.
#include "net/local_addresses.h"

#include "net/local_address_filter.h"
#include "platform/dotted_address.h"
#include "platform/interface_addresses.h"

namespace quorvex::net {

void AppendUsableAddresses(const std::vector<platform::InterfaceAddress>& addresses,
                           std::vector<std::string>& FLocalIpAddresses) {
  for (const platform::InterfaceAddress& address : addresses) {
    if (address.loopback_interface || address.receive_only_interface || !address.preferred) {
      continue;
    }
    FLocalIpAddresses.push_back(platform::DottedText(platform::FromNetworkOrder(address.address)));
  }
}

void AddLocalIpAddresses(std::vector<std::string>& FLocalIpAddresses) {
  // The query runs before anything is appended, so a failure leaves the list as it was.
  AppendUsableAddresses(platform::ListIPv4InterfaceAddresses(), FLocalIpAddresses);
}

}  // namespace quorvex::net
