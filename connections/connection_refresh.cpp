// One refresh of the connection rows: the table read, the filters and the row format.
#include "connections/connection_refresh.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/current_process.h"

namespace quorvex::connections {
namespace {

// The field holds the address in network order: its first byte in memory is the first octet.
bool IsLoopbackNet(std::uint32_t field) noexcept {
  unsigned char bytes[4];
  std::memcpy(bytes, &field, sizeof bytes);
  return bytes[0] == 127;
}

// A PID's image name and path, looked up once per AddConnectionRows call and then reused.
struct ProcessFacts {
  std::string ImageName;
  std::string ImagePath;
};

// Releases the run's table buffer on every path out of a refresh.
class TableRelease {
 public:
  // The guard holds a reference, so the optional must outlive it. The reset() on destruction frees
  // the buffer even when an exception leaves the refresh.
  explicit TableRelease(std::optional<TcpTableBuffer>& table) : table_(table) {}
  ~TableRelease() { table_.reset(); }
  TableRelease(const TableRelease&) = delete;
  TableRelease& operator=(const TableRelease&) = delete;

 private:
  std::optional<TcpTableBuffer>& table_;
};

}  // namespace

bool IsLocalRemoteEnd(std::uint32_t dwRemoteAddr, const std::string& remoteDotted,
                      const std::vector<std::string>& FLocalIpAddresses) {
  // The loopback test runs first because it needs no string compare. The text match relies on
  // DottedFromField and the local list using the same dotted form.
  return IsLoopbackNet(dwRemoteAddr) ||
         std::find(FLocalIpAddresses.begin(), FLocalIpAddresses.end(), remoteDotted) !=
             FLocalIpAddresses.end();
}

TRefreshCounts AddConnectionRows(const TRefreshEnvironment& env, const TcpTableBuffer& table,
                                 const process::TProcessSnapshot& snapshot, std::uint32_t ownPid,
                                 const std::function<void(TConnectionRow&&)>& AddRow,
                                 const platform::TcpByteCountTable* byteCounts) {
  TRefreshCounts counts;
  std::unordered_map<std::uint32_t, ProcessFacts> facts;
  // The database does not change during a refresh, so each remote address is looked up once: a
  // few hundred distinct addresses stand behind thousands of rows.
  std::unordered_map<std::uint32_t, std::string> locations;
  const std::uint32_t count = table.NumEntries();
  for (std::uint32_t i = 0; i < count; ++i) {
    // This call comes before the skip tests, so it runs once per table row whether the row is kept
    // or not.
    if (env.ProcessMessages) env.ProcessMessages();
    const MIB_TCPROW_OWNER_PID row = table.Row(i);
    // Counted before the skips below, so rows of the own process and of owner 0 still count as
    // connections.
    if (row.dwRemoteAddr != 0) ++counts.Connections;
    if (row.dwOwningPid == 0 || row.dwOwningPid == ownPid || row.dwRemoteAddr == 0) continue;
    std::string remote = DottedFromField(row.dwRemoteAddr);
    // RemoteOnly is called for each row, so a change during the walk applies to later rows. An
    // empty function turns the filter off.
    if (env.RemoteOnly && env.RemoteOnly() &&
        IsLocalRemoteEnd(row.dwRemoteAddr, remote, env.FLocalIpAddresses)) {
      ++counts.HiddenLocal;
      continue;
    }
    // try_emplace inserts an empty entry only for a new PID. The name and path are filled once,
    // and later rows of the same PID reuse them.
    auto [known, added] = facts.try_emplace(row.dwOwningPid);
    if (added) {
      known->second.ImageName = process::GetProcessNameFromSnapshot(snapshot, row.dwOwningPid);
      known->second.ImagePath = process::GetProcessImagePath(row.dwOwningPid);
    }
    std::string location;
    if (env.GetIPtoAdder) {
      // This is keyed by the raw remote field, so 100 rows to one address make a single
      // GetIPtoAdder call. Without GetIPtoAdder the location stays empty.
      auto [cached, looked] = locations.try_emplace(row.dwRemoteAddr);
      if (looked) cached->second = env.GetIPtoAdder(remote);
      location = cached->second;
    }
    TConnectionRow item;
    item.Caption = std::to_string(row.dwOwningPid);
    // The order must match the 11-slot layout of TConnectionRow. remote is moved in only here,
    // after its last uses in the filter and the location lookup.
    item.SubItems = {known->second.ImageName,
                     "TCP",
                     env.FLocalComputerName,
                     DottedFromField(row.dwLocalAddr),
                     std::to_string(PortFromField(row.dwLocalPort)),
                     "",
                     std::move(remote),
                     std::to_string(PortFromField(row.dwRemotePort)),
                     TcpStateName(row.dwState),
                     std::move(location),
                     known->second.ImagePath};
    if (byteCounts != nullptr) {
      // The key holds the raw address fields with decoded port numbers. A row without an entry
      // keeps both counts empty.
      const auto found = byteCounts->find({row.dwLocalAddr, PortFromField(row.dwLocalPort),
                                           row.dwRemoteAddr, PortFromField(row.dwRemotePort)});
      if (found != byteCounts->end()) {
        item.BytesSent = found->second.BytesAcked;
        item.BytesReceived = found->second.BytesReceived;
      }
    }
    AddRow(std::move(item));
    ++counts.Added;
  }
  return counts;
}

TRefreshCounts RefreshConnectionRows(const TRefreshEnvironment& env,
                                     std::optional<TcpTableBuffer>& FExtendedTcpTable,
                                     const std::function<void(TConnectionRow&&)>& AddRow) {
  // Declared first, so it is destroyed last: after the snapshot and byteCounts, on every return
  // and on an exception.
  const TableRelease release(FExtendedTcpTable);
  // Drops any table left by an earlier refresh before the new size query.
  FExtendedTcpTable.reset();
  const std::uint32_t ownPid = platform::GetCurrentProcessId();
  std::optional<platform::GatherTcpByteCounts> gather;
  // Constructed before the table read, and only when byte counts are wanted; it lives until the
  // function returns.
  if (env.WithByteCounts) gather.emplace();
  platform::TakeTcpByteCounts();  // whatever an earlier read left is not this table's
  std::uint32_t size = 0;
  // Any answer but kErrorInsufficientBuffer, an unbound entry point included, gives zero counts
  // and hands over no rows.
  if (QueryTcpTableSize(size) != kErrorInsufficientBuffer) return {};
  FExtendedTcpTable.emplace(size);
  // The snapshot lives until the end of this scope, on every path.
  const process::TProcessSnapshot snapshot = process::CreateToolhelp32Snapshot();
  // FillTcpTable may rewrite size. A failure here returns zero counts, and the guard still frees
  // the buffer.
  if (FillTcpTable(*FExtendedTcpTable, size) != kNoError) return {};
  // Taken after the fill so that the counts belong to this table. When they are not wanted, null
  // is passed and every row keeps empty counts.
  const std::optional<platform::TcpByteCountTable> byteCounts =
      env.WithByteCounts ? platform::TakeTcpByteCounts() : std::nullopt;
  return AddConnectionRows(env, *FExtendedTcpTable, snapshot, ownPid, AddRow,
                           byteCounts ? &*byteCounts : nullptr);
}

}  // namespace quorvex::connections
