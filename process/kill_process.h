// Ending every process that bears an image name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_control.h"
#include "platform/process_list.h"

namespace quorvex::process {

// What became of the request to end one process.
struct TEndOutcome {
  std::uint32_t Pid = 0;
  platform::EndResult Result = platform::EndResult::Failed;
};

// The outcomes of ending a set of processes, in the order they were asked.
struct TKillReport {
  std::vector<TEndOutcome> Outcomes;
  std::size_t Count(platform::EndResult result) const;
};

// True when a fresh snapshot holds a process whose image name matches `name` under the system's
// rules (see ImageNameMatches).
bool ProcessExistsByName(const std::string& name);

// The processes of a fresh snapshot whose image name matches `name`, in snapshot order.
std::vector<platform::ProcessRecord> FindProcessesByName(const std::string& name);

// Enables the debug privilege, then asks each of `processes` to end, in order, whatever the
// outcome of the requests before. A process is ended only while it is still the one listed.
TKillReport EndProcesses(const std::vector<platform::ProcessRecord>& processes);

// Enables the debug privilege, then asks every matching process of a fresh snapshot to end. The
// result is that of the last request; false when none was made.
bool KillProcessByName(const std::string& name);

// Puts in force what lets this program see and end other users' processes: on Linux the
// privileged helper, when one is installed and this user may run it (the program itself never
// holds a capability). True when other users' processes are within reach. Stays in force for
// the rest of the run.
bool EnableDebugPrivilege();

}  // namespace quorvex::process
