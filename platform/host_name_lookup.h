// The host name of an IPv4 address by reverse lookup, through the system's name services (the
// hosts file, then DNS, as nsswitch.conf orders them). It may block for as long as the resolver
// waits; callers run it off any thread that must stay responsive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvex::platform {

// `address` in network byte order. Nothing when no name is known, or the name is not a plain host
// name (letters, digits, '-', '_', '.'; at most 253 characters): a PTR answer comes from whoever
// runs the reverse zone and may hold anything.
std::optional<std::string> LookUpHostName(std::uint32_t address);

}  // namespace quorvex::platform
