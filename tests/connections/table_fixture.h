// Hand-made TCP tables for the tests: rows in the platform's encoding.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "connections/ip_helper_api.h"
#include "platform/dotted_address.h"

namespace quorvex::testing {

inline std::uint32_t AddrField(const std::string& dotted) {
  return platform::ToNetworkOrder(platform::ParseDottedText(dotted).value_or(0));
}

// Network byte order in the low 16 bits, with `upper` in the bits the reader must ignore.
inline std::uint32_t PortField(std::uint16_t port, std::uint16_t upper = 0) {
  // The port's two bytes first in memory, high byte first; `upper` in the two after them.
  const std::uint32_t network = platform::ToNetworkOrder(std::uint32_t{port} << 16);
  return network | platform::ToNetworkOrder(upper);
}

inline connections::MIB_TCPROW_OWNER_PID Row(std::uint32_t state, const std::string& local,
                                             std::uint16_t localPort, const std::string& remote,
                                             std::uint16_t remotePort, std::uint32_t pid) {
  return {state, AddrField(local), PortField(localPort), AddrField(remote), PortField(remotePort),
          pid};
}

inline void WriteTable(void* buffer, const std::vector<connections::MIB_TCPROW_OWNER_PID>& rows) {
  const auto count = static_cast<std::uint32_t>(rows.size());
  std::memcpy(buffer, &count, sizeof count);
  if (!rows.empty()) {
    std::memcpy(static_cast<std::byte*>(buffer) + 4, rows.data(), rows.size() * sizeof rows[0]);
  }
}

inline std::size_t TableSize(std::size_t rows) {
  return connections::kTcpTableHeaderSize + rows * sizeof(connections::MIB_TCPROW_OWNER_PID);
}

inline connections::TcpTableBuffer MakeTable(
    const std::vector<connections::MIB_TCPROW_OWNER_PID>& rows) {
  connections::TcpTableBuffer buffer(TableSize(rows.size()));
  WriteTable(buffer.data(), rows);
  return buffer;
}

}  // namespace quorvex::testing
