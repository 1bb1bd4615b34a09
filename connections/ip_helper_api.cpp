// The TCP table: state names, the entry point and its binding, the table buffer and the two calls.
#include "connections/ip_helper_api.h"

#include <algorithm>
#include <cstring>

#include "platform/dotted_address.h"
#include "platform/tcp_table_provider.h"

namespace quorvex::connections {

TGetExtendedTcpTable GetExtendedTcpTable = nullptr;

const std::array<std::string_view, 12> TcpStateNames = {
    "CLOSED",     "LISTEN",     "SYN-SENT ", "SYN-RECEIVED", "ESTABLISHED", "FIN-WAIT-1",
    "FIN-WAIT-2", "CLOSE-WAIT", "CLOSING",   "LAST-ACK",     "TIME-WAIT",   "delete TCB"};

namespace {

// The platform's entry point, as resolved by the binding step. It stays valid for the life of
// the process, as a loaded library would.
platform::TcpTableEntryPoint boundEntryPoint = nullptr;

std::uint32_t QUORVEX_SYSTEM_API CallBoundEntryPoint(void* pTcpTable, std::uint32_t* pdwSize,
                                                     platform::SystemFlag bOrder,
                                                     std::uint32_t ulAf, TCP_TABLE_CLASS TableClass,
                                                     std::uint32_t Reserved) {
  return boundEntryPoint(pTcpTable, pdwSize, bOrder, ulAf, TableClass, Reserved);
}

}  // namespace

void BindGetExtendedTcpTable() {
  boundEntryPoint = platform::ResolveGetExtendedTcpTable();
  GetExtendedTcpTable = boundEntryPoint != nullptr ? &CallBoundEntryPoint : nullptr;
}

std::string TcpStateName(std::uint32_t dwState) {
  if (dwState >= 1 && dwState <= TcpStateNames.size()) {
    return std::string(TcpStateNames[dwState - 1]);
  }
  return std::to_string(dwState);
}

TcpTableBuffer::TcpTableBuffer(std::size_t bytes)
    : bytes_(std::make_unique<std::byte[]>(bytes)), size_(bytes) {}

std::uint32_t TcpTableBuffer::NumEntries() const noexcept {
  if (size_ < kTcpTableHeaderSize) return 0;
  std::uint32_t count = 0;
  std::memcpy(&count, bytes_.get(), sizeof count);
  const std::size_t fits = (size_ - kTcpTableHeaderSize) / sizeof(MIB_TCPROW_OWNER_PID);
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, fits));
}

MIB_TCPROW_OWNER_PID TcpTableBuffer::Row(std::uint32_t index) const noexcept {
  MIB_TCPROW_OWNER_PID row;
  std::memcpy(&row, bytes_.get() + kTcpTableHeaderSize + std::size_t{index} * sizeof row,
              sizeof row);
  return row;
}

std::uint32_t QueryTcpTableSize(std::uint32_t& size) {
  if (GetExtendedTcpTable == nullptr) return kErrorProcNotFound;
  return GetExtendedTcpTable(nullptr, &size, false, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0);
}

std::uint32_t FillTcpTable(TcpTableBuffer& buffer, std::uint32_t& size) {
  if (GetExtendedTcpTable == nullptr) return kErrorProcNotFound;
  // The entry point trusts the size it is given: never let it write past the buffer.
  if (size > buffer.size()) return kErrorInvalidParameter;
  return GetExtendedTcpTable(buffer.data(), &size, true, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0);
}

std::uint16_t PortFromField(std::uint32_t field) noexcept {
  unsigned char bytes[sizeof field];
  std::memcpy(bytes, &field, sizeof field);
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::string DottedFromField(std::uint32_t field) {
  // The one writer of the form, shared with the machine's own addresses so that equal addresses
  // give equal texts.
  return platform::DottedText(platform::FromNetworkOrder(field));
}

}  // namespace quorvex::connections
