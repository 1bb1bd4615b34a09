// What the helper does for each request it accepted: the privileged reads of /proc and the
// ending of processes, with the same readers and the same checks the program uses itself.
#pragma once

#include <cstdint>

#include "helper/helper_protocol.h"

namespace quorvex::helper {

// The payload of the Ok answer to `request`. `capabilities` is the helper's effective set, for
// Hello.
std::vector<std::byte> Answer(const Request& request, std::uint64_t capabilities);

}  // namespace quorvex::helper
