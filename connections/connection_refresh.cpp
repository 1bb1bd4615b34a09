// One refresh of the connection rows: the table read, the filters and the row format.
#include "connections/connection_refresh.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "net/net_helper_funcs.h"
#include "platform/current_process.h"

namespace quorvex::connections {
namespace {

bool IsLoopback127001(std::uint32_t field) noexcept {
  const unsigned char expected[4] = {127, 0, 0, 1};
  return std::memcmp(&field, expected, sizeof expected) == 0;
}

struct ProcessFacts {
  std::string ImageName;
  std::string ImagePath;
};

// Releases the run's table buffer on every path out of a refresh.
class TableRelease {
 public:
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
  return IsLoopback127001(dwRemoteAddr) ||
         std::find(FLocalIpAddresses.begin(), FLocalIpAddresses.end(), remoteDotted) !=
             FLocalIpAddresses.end();
}

void AddConnectionRows(const TRefreshEnvironment& env, const TcpTableBuffer& table,
                       const process::TProcessSnapshot& snapshot, std::uint32_t ownPid,
                       const std::function<void(TConnectionRow&&)>& AddRow,
                       const platform::TcpByteCountTable* byteCounts) {
  std::unordered_map<std::uint32_t, ProcessFacts> facts;
  const std::uint32_t count = table.NumEntries();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (env.ProcessMessages) env.ProcessMessages();
    const MIB_TCPROW_OWNER_PID row = table.Row(i);
    if (row.dwOwningPid == 0 || row.dwOwningPid == ownPid || row.dwRemoteAddr == 0) continue;
    std::string remote = DottedFromField(row.dwRemoteAddr);
    if (env.RemoteOnly && env.RemoteOnly() &&
        IsLocalRemoteEnd(row.dwRemoteAddr, remote, env.FLocalIpAddresses)) {
      continue;
    }
    auto [known, added] = facts.try_emplace(row.dwOwningPid);
    if (added) {
      known->second.ImageName = process::GetProcessNameFromSnapshot(snapshot, row.dwOwningPid);
      known->second.ImagePath = process::GetProcessImagePath(row.dwOwningPid);
    }
    TConnectionRow item;
    item.Caption = std::to_string(row.dwOwningPid);
    item.SubItems = {known->second.ImageName,
                     "TCP",
                     env.FLocalComputerName,
                     DottedFromField(row.dwLocalAddr),
                     std::to_string(PortFromField(row.dwLocalPort)),
                     "",
                     remote,
                     std::to_string(PortFromField(row.dwRemotePort)),
                     TcpStateName(row.dwState),
                     env.GetIPtoAdder ? env.GetIPtoAdder(remote) : std::string(),
                     known->second.ImagePath};
    if (byteCounts != nullptr) {
      const auto counts = byteCounts->find({row.dwLocalAddr, PortFromField(row.dwLocalPort),
                                            row.dwRemoteAddr, PortFromField(row.dwRemotePort)});
      if (counts != byteCounts->end()) {
        item.BytesSent = counts->second.BytesAcked;
        item.BytesReceived = counts->second.BytesReceived;
      }
    }
    AddRow(std::move(item));
  }
}

void RefreshConnectionRows(const TRefreshEnvironment& env,
                           std::optional<TcpTableBuffer>& FExtendedTcpTable,
                           std::string& FExternalIpAddress,
                           const std::function<void(TConnectionRow&&)>& AddRow) {
  const TableRelease release(FExtendedTcpTable);
  FExtendedTcpTable.reset();
  const std::uint32_t ownPid = platform::GetCurrentProcessId();
  FExternalIpAddress = net::GetExternalIpAddress();
  std::optional<platform::GatherTcpByteCounts> gather;
  if (env.WithByteCounts) gather.emplace();
  platform::TakeTcpByteCounts();  // whatever an earlier read left is not this table's
  std::uint32_t size = 0;
  if (QueryTcpTableSize(size) != ERROR_INSUFFICIENT_BUFFER) return;
  FExtendedTcpTable.emplace(size);
  // The snapshot lives until the end of this scope, on every path.
  const process::TProcessSnapshot snapshot = process::CreateToolhelp32Snapshot();
  if (FillTcpTable(*FExtendedTcpTable, size) != NO_ERROR) return;
  const std::optional<platform::TcpByteCountTable> counts =
      env.WithByteCounts ? platform::TakeTcpByteCounts() : std::nullopt;
  AddConnectionRows(env, *FExtendedTcpTable, snapshot, ownPid, AddRow, counts ? &*counts : nullptr);
}

}  // namespace quorvex::connections
