// The IP Helper's own table, bound by the binding step and read with the two-call protocol:
// it holds both ends of a loopback connection that the test opens, and its listener.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "connections/ip_helper_api.h"
#include "platform/tcp_table_provider.h"
#include "tests/platform/windows/loopback_sockets.h"
#include "tests/platform/windows/wine.h"

namespace quorvex {
namespace {

using connections::MIB_TCPROW_OWNER_PID;
constexpr std::uint32_t kOwnerPidAll = 5;  // TCP_TABLE_OWNER_PID_ALL
constexpr std::uint32_t kListen = 2;
constexpr std::uint32_t kEstablished = 5;

std::vector<MIB_TCPROW_OWNER_PID> ReadTable(platform::TcpTableEntryPoint entry) {
  std::uint32_t size = 0;
  EXPECT_EQ(entry(nullptr, &size, 0, connections::kAfInet, kOwnerPidAll, 0),
            connections::kErrorInsufficientBuffer);
  EXPECT_GE(size, connections::kTcpTableHeaderSize);
  std::vector<unsigned char> buffer;
  std::uint32_t result = connections::kErrorInsufficientBuffer;
  // The table can grow between the two calls; the second answer then asks for more room again.
  for (int attempt = 0; attempt < 4 && result == connections::kErrorInsufficientBuffer; ++attempt) {
    buffer.resize(size);
    result = entry(buffer.data(), &size, 0, connections::kAfInet, kOwnerPidAll, 0);
  }
  EXPECT_EQ(result, connections::kNoError);
  if (result != connections::kNoError) return {};
  std::uint32_t count = 0;
  std::memcpy(&count, buffer.data(), sizeof count);
  EXPECT_LE(connections::kTcpTableHeaderSize + count * sizeof(MIB_TCPROW_OWNER_PID), buffer.size());
  std::vector<MIB_TCPROW_OWNER_PID> rows(count);
  std::memcpy(rows.data(), buffer.data() + connections::kTcpTableHeaderSize,
              count * sizeof(MIB_TCPROW_OWNER_PID));
  return rows;
}

TEST(WindowsTcpTable, TwoCallReadHoldsALoopbackPairTheTestOpens) {
  const testing::SocketLibrary library;
  const testing::Socket listener = testing::Listen();
  const std::uint16_t serverPort = testing::LocalPort(listener);
  const testing::Socket client = testing::Connect(serverPort);
  const testing::Socket server(::accept(listener.Get(), nullptr, nullptr));
  ASSERT_TRUE(server.Valid());
  const std::uint16_t clientPort = testing::LocalPort(client);

  const platform::TcpTableEntryPoint entry = platform::ResolveGetExtendedTcpTable();
  ASSERT_NE(entry, nullptr);
  const std::vector<MIB_TCPROW_OWNER_PID> rows = ReadTable(entry);

  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  const auto find = [&](std::uint16_t local, std::uint16_t remote, std::uint32_t state) {
    for (const MIB_TCPROW_OWNER_PID& row : rows) {
      if (row.dwState == state && row.dwLocalAddr == loopback &&
          (row.dwLocalPort & 0xFFFF) == htons(local) &&
          (remote == 0
               ? row.dwRemoteAddr == 0
               : row.dwRemoteAddr == loopback && (row.dwRemotePort & 0xFFFF) == htons(remote))) {
        return &row;
      }
    }
    return static_cast<const MIB_TCPROW_OWNER_PID*>(nullptr);
  };
  const MIB_TCPROW_OWNER_PID* outgoing = find(clientPort, serverPort, kEstablished);
  const MIB_TCPROW_OWNER_PID* incoming = find(serverPort, clientPort, kEstablished);
  const MIB_TCPROW_OWNER_PID* listening = find(serverPort, 0, kListen);
  ASSERT_NE(outgoing, nullptr) << rows.size() << " rows";
  ASSERT_NE(incoming, nullptr);
  ASSERT_NE(listening, nullptr);

  // Windows names this process as the owner of all three. Wine 8 answers 0 for the sockets it
  // keeps in its server process, which are most of them; rows with owner 0 are what the refresh
  // leaves out (the owner rules are tested over fake tables in tests/connections).
  const std::uint32_t own = ::GetCurrentProcessId();
  for (const MIB_TCPROW_OWNER_PID* row : {outgoing, incoming, listening}) {
    if (testing::RunningUnderWine()) {
      EXPECT_TRUE(row->dwOwningPid == 0 || row->dwOwningPid == own) << row->dwOwningPid;
    } else {
      EXPECT_EQ(row->dwOwningPid, own);
    }
  }
}

}  // namespace
}  // namespace quorvex
