// Bytes each TCP connection has carried, as the kernel counts them: sent bytes the peer has
// acknowledged, and bytes received. Gathered by the TCP-table entry point in the same read as the
// table itself, on request, and matched to table rows by their two ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace quorvex::platform {

struct TcpEndpointPair {
  std::uint32_t LocalAddr = 0;   // network byte order, as in the table
  std::uint16_t LocalPort = 0;   // host byte order
  std::uint32_t RemoteAddr = 0;  // network byte order
  std::uint16_t RemotePort = 0;  // host byte order
  bool operator==(const TcpEndpointPair&) const = default;
};

struct TcpEndpointPairHash {
  std::size_t operator()(const TcpEndpointPair& ends) const noexcept {
    const std::uint64_t local = std::uint64_t{ends.LocalAddr} << 16 | ends.LocalPort;
    const std::uint64_t remote = std::uint64_t{ends.RemoteAddr} << 16 | ends.RemotePort;
    return std::hash<std::uint64_t>{}(local * 0x9E3779B97F4A7C15ULL ^ remote);
  }
};

struct TcpByteCounts {
  std::uint64_t BytesAcked = 0;     // tcpi_bytes_acked: sent and acknowledged by the peer
  std::uint64_t BytesReceived = 0;  // tcpi_bytes_received
  bool operator==(const TcpByteCounts&) const = default;
};

using TcpByteCountTable = std::unordered_map<TcpEndpointPair, TcpByteCounts, TcpEndpointPairHash>;

// While an object of this class lives, tables that the entry point builds on this thread also
// gather the byte counts of their connections. Gathering costs the kernel a look into every
// socket, so it is off unless someone shows the counts.
class GatherTcpByteCounts {
 public:
  GatherTcpByteCounts() noexcept;
  ~GatherTcpByteCounts();
  GatherTcpByteCounts(const GatherTcpByteCounts&) = delete;
  GatherTcpByteCounts& operator=(const GatherTcpByteCounts&) = delete;

 private:
  bool previous_;
};

// The counts of the table the entry point last handed out on this thread, taken once; nothing
// when that table was built without them or from a source that has none. Sockets the kernel
// reports no counts for (TIME-WAIT, request sockets) are absent.
std::optional<TcpByteCountTable> TakeTcpByteCounts();

}  // namespace quorvex::platform
