// The table of IPv4 TCP endpoints with their owning processes, in the layout of the Windows IP
// Helper's owner-PID table, which every platform's provider fills alike: a 4-byte row count
// followed by 24-byte rows, little-endian numbers, addresses and ports in network byte order. Read
// with a two-call protocol: a size query, then a fill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_api.h"

namespace quorvex::connections {

inline constexpr std::uint32_t kNoError = 0;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorProcNotFound = 127;  // the entry point is not bound
inline constexpr std::uint32_t kAfInet = 2;               // AF_INET

enum TCP_TABLE_CLASS : std::uint32_t {
  TCP_TABLE_BASIC_LISTENER = 0,
  TCP_TABLE_BASIC_CONNECTIONS = 1,
  TCP_TABLE_BASIC_ALL = 2,
  TCP_TABLE_OWNER_PID_LISTENER = 3,
  TCP_TABLE_OWNER_PID_CONNECTIONS = 4,
  TCP_TABLE_OWNER_PID_ALL = 5,
};

struct MIB_TCPROW_OWNER_PID {
  std::uint32_t dwState;
  std::uint32_t dwLocalAddr;   // network byte order: first octet at the lowest address
  std::uint32_t dwLocalPort;   // network byte order in the low 16 bits; upper bits ignored
  std::uint32_t dwRemoteAddr;  // 0 when there is no remote end
  std::uint32_t dwRemotePort;
  std::uint32_t dwOwningPid;  // 0 when no (visible) process owns the endpoint
};
static_assert(sizeof(MIB_TCPROW_OWNER_PID) == 24);

inline constexpr std::size_t kTcpTableHeaderSize = 4;  // dwNumEntries

// pTcpTable: buffer or nullptr; pdwSize: in, the buffer's size; out, the size the table needs.
// The pointer has the system's calling convention and flag type, so that the system's own function
// can be bound to it.
using TGetExtendedTcpTable = std::uint32_t(QUORVEX_SYSTEM_API*)(
    void* pTcpTable, std::uint32_t* pdwSize, platform::SystemFlag bOrder, std::uint32_t ulAf,
    TCP_TABLE_CLASS TableClass, std::uint32_t Reserved);

// Empty until BindGetExtendedTcpTable runs; never changed after that (tests may point it at a
// provider of their own).
extern TGetExtendedTcpTable GetExtendedTcpTable;

// The binding step: points GetExtendedTcpTable at the platform's provider.
void BindGetExtendedTcpTable();

// Display texts of the state codes 1..12; code k is at index k - 1.
extern const std::array<std::string_view, 12> TcpStateNames;

// The text for a row's dwState; codes outside 1..12 (never reported) give their decimal number.
std::string TcpStateName(std::uint32_t dwState);

// A table buffer of exactly the size the size query reported (PMIB_TCPTABLE_OWNER_PID). Rows are
// read in place; a row count that claims more rows than the buffer holds is cut to what it holds.
class TcpTableBuffer {
 public:
  explicit TcpTableBuffer(std::size_t bytes);
  void* data() noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }
  std::uint32_t NumEntries() const noexcept;
  MIB_TCPROW_OWNER_PID Row(std::uint32_t index) const noexcept;

 private:
  std::unique_ptr<std::byte[]> bytes_;
  std::size_t size_;
};

// First call of the protocol: no buffer, bOrder false. An unbound entry point answers
// kErrorProcNotFound. Only kErrorInsufficientBuffer with `size` set means a table follows.
std::uint32_t QueryTcpTableSize(std::uint32_t& size);

// Second call: the buffer, the size from the first call, bOrder true. Only kNoError means the
// buffer holds a complete table.
std::uint32_t FillTcpTable(TcpTableBuffer& buffer, std::uint32_t& size);

// Port number of a port field (network byte order in the low 16 bits).
std::uint16_t PortFromField(std::uint32_t field) noexcept;

// Dotted text of an address field, as inet_ntoa writes it.
std::string DottedFromField(std::uint32_t field);

}  // namespace quorvex::connections
