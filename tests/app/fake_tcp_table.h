// A stand-in for the TCP table provider that serves a table the test sets up, and a writer of
// the small location database the tests open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connections/ip_helper_api.h"

namespace quorvex::testing {

struct TFakeTcpTable {
  std::vector<connections::MIB_TCPROW_OWNER_PID> Rows;
  std::uint32_t SizeAnswer = connections::kErrorInsufficientBuffer;  // of the size query
  std::uint32_t FillAnswer = connections::kNoError;                  // of the fill
  int SizeQueries = 0;
  int Fills = 0;
};

// The table the provider serves; Install() points GetExtendedTcpTable at the provider.
TFakeTcpTable& FakeTcpTable();
void InstallFakeTcpTable();

// A row as the system reports it: addresses and ports in network byte order.
connections::MIB_TCPROW_OWNER_PID MakeTcpRow(std::uint32_t pid, const std::string& local,
                                             std::uint16_t localPort, const std::string& remote,
                                             std::uint16_t remotePort, std::uint32_t state = 5);

// The worked example of the database format (46 bytes, 2 records, empty version): 0.1.2.3 lies
// in "A" "B", 9.9.9.9 in "A" "未知地区".
void WriteExampleDatabase(const std::string& path);

}  // namespace quorvex::testing
