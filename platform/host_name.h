// The name of this machine as the operating system reports it.
#pragma once

#include <optional>
#include <string>

namespace quorvex::platform {

// Nothing when the system cannot tell.
std::optional<std::string> HostName();

}  // namespace quorvex::platform
