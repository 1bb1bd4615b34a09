// Reverse lookup with getnameinfo (NI_NAMEREQD: a name or nothing, never the numeric form).
#include "platform/host_name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string_view>

#include "platform/plain_host_name.h"

namespace quorvex::platform {

std::optional<std::string> LookUpHostName(std::uint32_t address) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = address;
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                  sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
    return std::nullopt;
  }
  const std::string_view name(host);
  if (!IsPlainHostName(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace quorvex::platform
