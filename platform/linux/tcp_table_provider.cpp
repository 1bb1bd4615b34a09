// GetExtendedTcpTable over the kernel's socket list and /proc, with the entry point's two-call
// protocol: a size query (no buffer or one too small: 122 and the size), then a fill (0).
//
// Building a table costs one owner scan over every process's descriptors, by far the largest part
// of a read. So the size query keeps the table it measured, and the next call on the same thread
// hands out exactly that table when its buffer holds it, instead of scanning again. The size the
// caller obtained is then always the size of what it receives, and nothing can grow in between.
// The kept table is used once and only within kKeptTableLifetime; past that, or for another
// thread, the fill reads anew and a table that grew answers 122 as the entry point documents.
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/tcp_table_builder.h"
#include "platform/tcp_byte_counts.h"
#include "platform/tcp_table_provider.h"

namespace quorvex::platform {
namespace {

constexpr std::uint32_t kNoError = 0;
constexpr std::uint32_t kNotSupported = 50;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kInsufficientBuffer = 122;
constexpr std::uint32_t kTcpTableOwnerPidAll = 5;
constexpr auto kKeptTableLifetime = std::chrono::seconds(1);

struct KeptTable {
  std::vector<std::byte> Bytes;
  std::chrono::steady_clock::time_point BuiltAt;
  bool CountsGathered = false;
  std::optional<TcpByteCountTable> Counts;
};
thread_local std::optional<KeptTable> keptTable;
thread_local bool gatherByteCounts = false;
thread_local std::optional<TcpByteCountTable> handedOutCounts;

std::optional<KeptTable> TakeFreshKeptTable() {
  std::optional<KeptTable> kept = std::exchange(keptTable, std::nullopt);
  if (!kept || std::chrono::steady_clock::now() - kept->BuiltAt > kKeptTableLifetime ||
      (gatherByteCounts && !kept->CountsGathered)) {
    return std::nullopt;
  }
  return kept;
}

std::uint32_t QUORVEX_SYSTEM_API GetExtendedTcpTableLinux(void* pTcpTable, std::uint32_t* pdwSize,
                                                          SystemFlag /*bOrder*/, std::uint32_t ulAf,
                                                          std::uint32_t TableClass,
                                                          std::uint32_t Reserved) {
  // The table is always sorted: an unsorted request may get any order.
  if (pdwSize == nullptr || ulAf != AF_INET || TableClass != kTcpTableOwnerPidAll ||
      Reserved != 0) {
    return kInvalidParameter;
  }
  std::optional<KeptTable> table;
  if (pTcpTable != nullptr) table = TakeFreshKeptTable();
  if (!table) {
    keptTable.reset();
    std::optional<TcpByteCountTable> counts;
    auto bytes =
        ReadTcpTableOwnerPid("/proc", true, TheHelper(), gatherByteCounts ? &counts : nullptr);
    if (!bytes) return kNotSupported;
    table = KeptTable{std::move(*bytes), std::chrono::steady_clock::now(), gatherByteCounts,
                      std::move(counts)};
  }
  const auto needed = static_cast<std::uint32_t>(table->Bytes.size());
  if (pTcpTable == nullptr || *pdwSize < needed) {
    *pdwSize = needed;
    // Kept again with the time it was measured: a retry never stretches its lifetime.
    keptTable = std::move(table);
    return kInsufficientBuffer;
  }
  std::memcpy(pTcpTable, table->Bytes.data(), needed);
  *pdwSize = needed;
  handedOutCounts = std::move(table->Counts);
  return kNoError;
}

}  // namespace

GatherTcpByteCounts::GatherTcpByteCounts() noexcept : previous_(gatherByteCounts) {
  gatherByteCounts = true;
}

GatherTcpByteCounts::~GatherTcpByteCounts() {
  gatherByteCounts = previous_;
}

std::optional<TcpByteCountTable> TakeTcpByteCounts() {
  return std::exchange(handedOutCounts, std::nullopt);
}

TcpTableEntryPoint ResolveGetExtendedTcpTable() noexcept {
  return &GetExtendedTcpTableLinux;
}

}  // namespace quorvex::platform
