// The host name is the UTS namespace's node name (uname(2)), what hostname(1) prints.
#include <sys/utsname.h>

#include <cstring>

#include "platform/host_name.h"

namespace quorvex::platform {

std::optional<std::string> HostName() {
  utsname names{};
  if (::uname(&names) != 0) return std::nullopt;
  return std::string(names.nodename, ::strnlen(names.nodename, sizeof names.nodename));
}

}  // namespace quorvex::platform
