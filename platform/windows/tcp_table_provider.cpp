// GetExtendedTcpTable is the IP Helper's own function: bound from iphlpapi.dll, which every
// supported Windows has, by name, so that the binding fails softly where it is missing. The
// table carries no byte counts, so none are ever handed out.
#include <windows.h>

#include "platform/tcp_byte_counts.h"
#include "platform/tcp_table_provider.h"

namespace quorvex::platform {

GatherTcpByteCounts::GatherTcpByteCounts() noexcept : previous_(false) {}

GatherTcpByteCounts::~GatherTcpByteCounts() = default;

std::optional<TcpByteCountTable> TakeTcpByteCounts() {
  return std::nullopt;
}

TcpTableEntryPoint ResolveGetExtendedTcpTable() noexcept {
  // The library stays loaded for the life of the process, as the bound pointer requires.
  const HMODULE library = ::LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return nullptr;
  const FARPROC function = ::GetProcAddress(library, "GetExtendedTcpTable");
  if (function == nullptr) return nullptr;
  // The pointer type has the function's calling convention and parameter sizes
  // (platform/system_api.h); FARPROC is the API's generic function pointer.
  return reinterpret_cast<TcpTableEntryPoint>(reinterpret_cast<void*>(function));
}

}  // namespace quorvex::platform
