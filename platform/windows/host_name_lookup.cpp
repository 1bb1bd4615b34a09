// Reverse lookup with GetNameInfoW (NI_NAMEREQD: a name or nothing, never the numeric form),
// through Windows Sockets, started once for the life of the process.
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <ws2tcpip.h>

#include <string_view>

#include "platform/host_name_lookup.h"
#include "platform/plain_host_name.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {
namespace {

bool SocketsStarted() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

std::optional<std::string> LookUpHostName(std::uint32_t address) {
  if (!SocketsStarted()) return std::nullopt;
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = address;
  wchar_t host[NI_MAXHOST];
  if (::GetNameInfoW(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                     NI_MAXHOST, nullptr, 0, NI_NAMEREQD) != 0) {
    return std::nullopt;
  }
  const std::string name = NarrowToUtf8(host);
  if (!IsPlainHostName(name)) return std::nullopt;
  return name;
}

}  // namespace quorvex::platform
