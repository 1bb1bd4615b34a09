// The privileged side that lets this program see and end other users' processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process_control.h"
#include "platform/process_list.h"

namespace quorvex::platform {

// Puts the privileged side in force for the rest of the run: on Linux the privileged helper,
// started once when it is installed beside the program and this user may run it; the program
// itself never raises a capability. True when other users' processes are within reach: through
// the helper, or because the program runs as root.
bool EnableHeldPrivileges();

// What became of one process that the privileged side was asked to end.
struct PrivilegedEnd {
  std::uint32_t pid = 0;
  EndResult result = EndResult::Failed;
};

// Ends, through the privileged side, each listed process while it is still the one with the
// listed start time: the outcome for each, in the order given. Nothing when there is no
// privileged side (or it failed to answer); the caller then ends them with its own rights.
std::optional<std::vector<PrivilegedEnd>> EndListedProcessesWithPrivilege(
    const std::vector<ProcessRecord>& processes);

// Ends, through the privileged side, every process whose image name matches `name` by the rules
// of ending processes by name, each only while it is still the process that was listed: the
// outcome for each, in the order of the process list. Nothing when there is no privileged side
// (or it failed to answer); the caller then ends them with its own rights.
std::optional<std::vector<PrivilegedEnd>> EndProcessesByNameWithPrivilege(std::string_view name);

}  // namespace quorvex::platform
