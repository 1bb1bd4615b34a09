// Ending a process the process list showed, without ever hitting a later process that took over
// its PID.
#pragma once

#include <cstdint>

namespace quorvex::platform {

enum class EndResult {
  Ended,         // the request was accepted
  Gone,          // the listed process is no longer there (ended, or its PID now names another)
  NoPermission,  // the system refused: the process belongs to someone this program may not signal
  Failed,        // any other refusal
};

// Asks process `pid` to end at once, provided it is still the process that the list showed with
// `start_time`.
EndResult EndProcess(std::uint32_t pid, std::uint64_t start_time);

}  // namespace quorvex::platform
