// The held privileges that let this program see and end other users' processes.
#pragma once

namespace quorvex::platform {

// Turns on those of the privileges this program holds but has not in force; true when the
// system accepted the change (also when there was nothing to turn on). Stays in force for the
// rest of the run.
bool EnableHeldPrivileges();

}  // namespace quorvex::platform
