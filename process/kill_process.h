// Ending every process that bears an image name.
#pragma once

#include <string>

namespace quorvex::process {

// True when a fresh snapshot holds a process whose image name matches `name` (ASCII letters
// compared without case; the entry's file-name part or its whole name; `name` unchanged).
bool ProcessExistsByName(const std::string& name);

// Enables the debug privilege, then asks every matching process of a fresh snapshot to end. The
// result is that of the last request; false when none was made.
bool KillProcessByName(const std::string& name);

// Puts in force what lets this program see and end other users' processes: on Linux the
// privileged helper, when one is installed and this user may run it (the program itself never
// holds a capability). True when other users' processes are within reach. Stays in force for
// the rest of the run.
bool EnableDebugPrivilege();

}  // namespace quorvex::process
