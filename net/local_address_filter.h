// Which interface addresses belong in the window's list of the machine's own addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/interface_addresses.h"

namespace quorvex::net {

// Appends the dotted text of every preferred address of an interface that is neither loopback nor
// receive-only, in the given order, duplicates kept.
void AppendUsableAddresses(const std::vector<platform::InterfaceAddress>& addresses,
                           std::vector<std::string>& FLocalIpAddresses);

}  // namespace quorvex::net
