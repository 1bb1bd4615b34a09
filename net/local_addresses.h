// The machine's own IPv4 addresses, as the window's creation step gathers them.
#pragma once

#include <string>
#include <vector>

namespace quorvex::net {

// Appends one dotted text per usable unicast IPv4 address of the machine's adapters, in the
// system's adapter order: loopback and receive-only adapters skipped, tentative, duplicate and
// deprecated addresses left out, duplicates kept. Throws std::runtime_error carrying the system's
// message when the query fails.
void AddLocalIpAddresses(std::vector<std::string>& FLocalIpAddresses);

}  // namespace quorvex::net
