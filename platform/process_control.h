// Ending a process the process list showed, without ever hitting a later process that took over
// its PID.
#pragma once

#include <cstdint>

namespace quorvex::platform {

// Asks process `pid` to end at once, provided it is still the process that the list showed with
// `start_time`. True when the request was accepted.
bool EndProcess(std::uint32_t pid, std::uint64_t start_time);

}  // namespace quorvex::platform
