// The IPv4 addresses of the adapters from GetAdaptersAddresses, in the system's adapter order.
// The adapter's type tells loopback, its flags a receive-only adapter, and each address's
// duplicate-address-detection state whether it is usable now.
#include <winsock2.h>
// After winsock2.h, which they need.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <cstring>
#include <system_error>
#include <vector>

#include "platform/interface_addresses.h"

namespace quorvex::platform {

std::vector<InterfaceAddress> ListIPv4InterfaceAddresses() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                           GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
  // The list can grow between the size query and the fill: a few tries, as the API advises.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  std::vector<InterfaceAddress> addresses;
  if (result == ERROR_NO_DATA) return addresses;
  if (result != NO_ERROR) {
    throw std::system_error(static_cast<int>(result), std::system_category(),
                            "GetAdaptersAddresses");
  }
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
      if (socketAddress == nullptr || socketAddress->sa_family != AF_INET) continue;
      sockaddr_in ipv4{};
      std::memcpy(&ipv4, socketAddress, sizeof ipv4);
      InterfaceAddress address;
      address.address = ipv4.sin_addr.s_addr;
      address.loopback_interface = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      address.preferred = unicast->DadState == IpDadStatePreferred;
      address.receive_only_interface = (adapter->Flags & IP_ADAPTER_RECEIVE_ONLY) != 0;
      addresses.push_back(address);
    }
  }
  return addresses;
}

}  // namespace quorvex::platform
