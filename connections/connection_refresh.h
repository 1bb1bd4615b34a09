// One refresh of the connection list without the window: the two-call table read with the run's
// process snapshot between the calls, and one connection row per kept table row.
// The window and the command line both run this, so they never disagree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connections/ip_helper_api.h"
#include "platform/tcp_byte_counts.h"
#include "process/process_snapshot.h"

namespace quorvex::connections {

// A connection row: the caption (PID) and exactly 11 sub-items.
//  0 image name, 1 "TCP", 2 computer name, 3 local address, 4 local port, 5 remote server (always
//  empty), 6 remote address, 7 remote port, 8 state text, 9 location text, 10 image path.
// Beside them, the connection's byte counts when the refresh gathered them and the kernel had them.
struct TConnectionRow {
  std::string Caption;
  std::array<std::string, 11> SubItems;
  // Initialised here so that a row braced from its caption and sub-items alone stays complete.
  std::optional<std::uint64_t> BytesSent = std::nullopt;  // acknowledged by the peer
  std::optional<std::uint64_t> BytesReceived = std::nullopt;
  bool operator==(const TConnectionRow&) const = default;
};

struct TRefreshEnvironment {
  const std::vector<std::string>& FLocalIpAddresses;
  const std::string& FLocalComputerName;
  // Read anew for every row that reaches the remote-only test.
  std::function<bool()> RemoteOnly;
  // Location text of a remote dotted address.
  std::function<std::string(const std::string&)> GetIPtoAdder;
  // Called once for every table row, also for rows that are then skipped (the window handles
  // pending events there). May be empty.
  std::function<void()> ProcessMessages;
  // Gather the byte counts of the connections in the same table read.
  bool WithByteCounts = false;
};

// What one walk of the table found.
struct TRefreshCounts {
  std::size_t Connections = 0;  // table rows with a remote end, whoever owns them
  std::size_t HiddenLocal = 0;  // rows left out because the remote-only filter hid them
  std::size_t Added = 0;        // rows handed to AddRow
};

// The steps of a refresh between the window's batch-update brackets: notes the own PID, reads the
// table into FExtendedTcpTable, takes the run's snapshot, and hands every kept row to AddRow in
// table order. The buffer and the snapshot are released on every path; an exception passes on
// after the release, the rows already handed over staying handed over. The public-address request
// is the caller's: the window makes it off its thread, the command line before the refresh.
TRefreshCounts RefreshConnectionRows(const TRefreshEnvironment& env,
                                     std::optional<TcpTableBuffer>& FExtendedTcpTable,
                                     const std::function<void(TConnectionRow&&)>& AddRow);

// The local-remote-end test: the remote address lies in 127.0.0.0/8 (first byte 127: every such
// address is this machine's loopback, RFC 1122 3.2.1.3), or its dotted text equals an entry of
// FLocalIpAddresses.
bool IsLocalRemoteEnd(std::uint32_t dwRemoteAddr, const std::string& remoteDotted,
                      const std::vector<std::string>& FLocalIpAddresses);

// The row pass of a refresh: walks the rows of a filled table in order, calls ProcessMessages once
// per row, skips owner 0, the own PID, remote 0.0.0.0 and (when RemoteOnly says so) local remote
// ends, and hands each kept row to AddRow. Names, paths and locations are looked up for kept rows
// only; a PID's name and path are looked up once per call. A row whose two ends are in `byteCounts`
// gets their counts.
TRefreshCounts AddConnectionRows(const TRefreshEnvironment& env, const TcpTableBuffer& table,
                                 const process::TProcessSnapshot& snapshot, std::uint32_t ownPid,
                                 const std::function<void(TConnectionRow&&)>& AddRow,
                                 const platform::TcpByteCountTable* byteCounts = nullptr);

}  // namespace quorvex::connections
