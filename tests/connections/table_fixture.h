// Hand-made TCP tables for the tests: rows in the platform's encoding.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "connections/ip_helper_api.h"

namespace quorvex::testing {

inline std::uint32_t AddrField(const std::string& dotted) {
  std::uint32_t field = 0;
  ::inet_pton(AF_INET, dotted.c_str(), &field);
  return field;
}

// Network byte order in the low 16 bits, with `upper` in the bits the reader must ignore.
inline std::uint32_t PortField(std::uint16_t port, std::uint16_t upper = 0) {
  return htons(port) | static_cast<std::uint32_t>(upper) << 16;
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
