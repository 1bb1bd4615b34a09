// The IPv4 addresses of the machine's network interfaces.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvex::platform {

struct InterfaceAddress {
  std::uint32_t address = 0;  // network byte order
  bool loopback_interface = false;
  // Usable as a source and destination now: neither tentative, duplicate nor deprecated.
  bool preferred = false;
  // The interface only receives (a Windows adapter flag); it sends nothing from this address.
  bool receive_only_interface = false;
};

// Every IPv4 address of every interface: interfaces in the system's order, and within one
// interface its addresses in the system's order. Throws std::system_error, carrying the system's
// message, when the query fails.
std::vector<InterfaceAddress> ListIPv4InterfaceAddresses();

}  // namespace quorvex::platform
