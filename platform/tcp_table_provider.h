// The platform's TCP-table entry point, as the binding step resolves it (the IP Helper's
// GetExtendedTcpTable): the table of IPv4 TCP endpoints with their owning processes.
#pragma once

#include <cstdint>

#include "platform/system_api.h"

namespace quorvex::platform {

// pTcpTable: buffer or null; pdwSize: in, the buffer's size, out, the size the table needs;
// bOrder: sorted table wanted; ulAf: AF_INET (2); TableClass: TCP_TABLE_OWNER_PID_ALL (5);
// Reserved: 0. Answers 0 (the buffer holds the table), 122 (buffer absent or too small; *pdwSize
// set), 87 (a parameter the provider does not serve) or 50 (no source of the table).
using TcpTableEntryPoint = std::uint32_t(QUORVEX_SYSTEM_API*)(void* pTcpTable,
                                                              std::uint32_t* pdwSize,
                                                              SystemFlag bOrder, std::uint32_t ulAf,
                                                              std::uint32_t TableClass,
                                                              std::uint32_t Reserved);

// The entry point, or null when the platform has none.
TcpTableEntryPoint ResolveGetExtendedTcpTable() noexcept;

}  // namespace quorvex::platform
