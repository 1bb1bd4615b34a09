// The byte counts of live loopback connections, from the same table read as the rows, against the
// amounts the test sends and against ss -tin, which reads the same kernel counters.
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "connections/connection_refresh.h"
#include "tests/connections/peer_fixture.h"

namespace quorvex::connections {
namespace {

using quorvex::testing::AnswerField;
using quorvex::testing::ChildProcess;
using quorvex::testing::CopyPeer;
using quorvex::testing::TempFolder;

// Holds the two counters that ss prints for one socket; each stays zero when its field is missing,
// because ss leaves those fields out while they are zero.
struct Counts {
  std::uint64_t acked = 0;
  std::uint64_t received = 0;
};

// Returns the first executable ss among the usual install paths, or an empty string when there is
// none, which the first test treats as a reason to skip.
std::string SsPath() {
  for (const char* path : {"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// ss -4tinH prints each socket on one line ("ESTAB 0 0 127.0.0.1:5000 127.0.0.2:6000") followed
// by a line of its TCP information; bytes_acked and bytes_received are left out while zero.
std::optional<Counts> SsCounts(const std::string& local, const std::string& remote) {
  // EXPECT_EQ rather than ASSERT_EQ, so a nonzero status is recorded but the output is still
  // parsed.
  int status = 0;
  const std::string output =
      quorvex::testing::RunAndCapture({SsPath(), "-4tinH", "state", "established"}, &status);
  EXPECT_EQ(status, 0);
  std::istringstream lines(output);
  std::string line;
  static const std::regex acked("bytes_acked:([0-9]+)");
  static const std::regex received("bytes_received:([0-9]+)");
  // Only a line whose third and fourth fields equal `local` and `remote` counts; the line after it
  // holds its TCP information, and it yields nullopt when no such line exists or nothing follows
  // the match.
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string recvQ, sendQ, from, to;
    if (!(fields >> recvQ >> sendQ >> from >> to) || from != local || to != remote) continue;
    std::string info;
    if (!std::getline(lines, info)) return std::nullopt;
    Counts counts;
    std::smatch match;
    if (std::regex_search(info, match, acked)) counts.acked = std::stoull(match[1]);
    if (std::regex_search(info, match, received)) counts.received = std::stoull(match[1]);
    return counts;
  }
  return std::nullopt;
}

// Collects every row that RefreshConnectionRows hands to the callback; the table starts empty, and
// WithByteCounts chooses whether the rows carry BytesSent and BytesReceived.
std::vector<TConnectionRow> RefreshRows(bool withByteCounts) {
  static const std::vector<std::string> noLocalAddresses;
  static const std::string computer = "here";
  TRefreshEnvironment env{noLocalAddresses, computer, [] { return false; }, nullptr, nullptr};
  env.WithByteCounts = withByteCounts;
  BindGetExtendedTcpTable();
  std::optional<TcpTableBuffer> table;
  std::vector<TConnectionRow> rows;
  RefreshConnectionRows(env, table,
                        [&rows](TConnectionRow&& row) { rows.push_back(std::move(row)); });
  return rows;
}

// SubItems[4] holds the local port and SubItems[7] the remote port, both as strings; the first row
// that matches wins, and nullptr means no match.
const TConnectionRow* FindRow(const std::vector<TConnectionRow>& rows, const std::string& localPort,
                              const std::string& remotePort) {
  for (const TConnectionRow& row : rows) {
    if (row.SubItems[4] == localPort && row.SubItems[7] == remotePort) return &row;
  }
  return nullptr;
}

TEST(ByteCountsTest, RowsCarryTheKernelsCountsOfWhatWasSentAndReceived) {
  if (SsPath().empty()) GTEST_SKIP() << "ss (iproute2) is not installed";
  TempFolder folder;
  const std::string tag = std::to_string(::getpid());
  ChildProcess server({CopyPeer(folder, "qvx-bytesrv-" + tag)});
  ChildProcess client({CopyPeer(folder, "qvx-bytecli-" + tag)});
  // The server's answer gives the listening port; field 1 of the client's answer is its own local
  // port; accept yields the server-side connection id that send and recv use, while the client
  // uses id 1.
  const std::string port = std::to_string(AnswerField(server.Ask("listen 127.0.0.2")));
  const std::string clientPort =
      std::to_string(AnswerField(client.Ask("connect 127.0.0.2 " + port), 1));
  const unsigned serverId = AnswerField(server.Ask("accept"));

  // Amounts that differ in each direction and span several segments.
  constexpr std::uint64_t kUp = 100'003;
  constexpr std::uint64_t kDown = 7'777;
  // Each side reads everything before the other replies, so each received count settles at exactly
  // the amount the peer sent.
  client.Ask("send 1 " + std::to_string(kUp));
  server.Ask("recv " + std::to_string(serverId) + " " + std::to_string(kUp));
  server.Ask("send " + std::to_string(serverId) + " " + std::to_string(kDown));
  client.Ask("recv 1 " + std::to_string(kDown));

  // The last acknowledgement may still be on its way; the counts only grow towards the amounts.
  const TConnectionRow* clientRow = nullptr;
  const TConnectionRow* serverRow = nullptr;
  std::vector<TConnectionRow> rows;
  // Polls every 10 ms, at most 200 times (about 2 s). A missing row or count fails the test at
  // once; if the amounts are never reached, the checks below report it.
  for (int attempt = 0; attempt < 200; ++attempt) {
    rows = RefreshRows(true);
    clientRow = FindRow(rows, clientPort, port);
    serverRow = FindRow(rows, port, clientPort);
    ASSERT_NE(clientRow, nullptr);
    ASSERT_NE(serverRow, nullptr);
    ASSERT_TRUE(clientRow->BytesSent && serverRow->BytesSent);
    if (*clientRow->BytesSent >= kUp && *serverRow->BytesSent >= kDown) break;
    ::usleep(10'000);
  }

  // Received counts data only; acknowledged counts the SYN as well on Linux.
  EXPECT_EQ(clientRow->BytesReceived, kDown);
  EXPECT_EQ(serverRow->BytesReceived, kUp);
  // The +1 allows for the SYN: for example, the client's sent count must be 100003 or 100004.
  EXPECT_GE(*clientRow->BytesSent, kUp);
  EXPECT_LE(*clientRow->BytesSent, kUp + 1);
  EXPECT_GE(*serverRow->BytesSent, kDown);
  EXPECT_LE(*serverRow->BytesSent, kDown + 1);

  // ss is read after the counts have settled, so its bytes_acked must equal BytesSent and its
  // bytes_received must equal BytesReceived exactly.
  const std::optional<Counts> ssClient = SsCounts("127.0.0.1:" + clientPort, "127.0.0.2:" + port);
  const std::optional<Counts> ssServer = SsCounts("127.0.0.2:" + port, "127.0.0.1:" + clientPort);
  ASSERT_TRUE(ssClient && ssServer);
  EXPECT_EQ(*clientRow->BytesSent, ssClient->acked);
  EXPECT_EQ(*clientRow->BytesReceived, ssClient->received);
  EXPECT_EQ(*serverRow->BytesSent, ssServer->acked);
  EXPECT_EQ(*serverRow->BytesReceived, ssServer->received);
}

// ss is not needed here: a single peer process connects to its own listener, and the test checks
// rows whose remote port is the listening port.
TEST(ByteCountsTest, AReadThatDidNotAskLeavesTheCountsOut) {
  TempFolder folder;
  ChildProcess server({CopyPeer(folder, "qvx-nobytes-" + std::to_string(::getpid()))});
  const std::string port = std::to_string(AnswerField(server.Ask("listen 127.0.0.2")));
  server.Ask("connect 127.0.0.2 " + port);
  server.Ask("accept");
  const std::vector<TConnectionRow> rows = RefreshRows(false);
  // `seen` keeps the absence checks from passing when no row matched at all.
  bool seen = false;
  for (const TConnectionRow& row : rows) {
    if (row.SubItems[7] != port) continue;
    seen = true;
    EXPECT_FALSE(row.BytesSent.has_value());
    EXPECT_FALSE(row.BytesReceived.has_value());
  }
  EXPECT_TRUE(seen);
  // The same connections, asked with counts.
  const std::vector<TConnectionRow> counted = RefreshRows(true);
  for (const TConnectionRow& row : counted) {
    if (row.SubItems[7] == port) {
      // The local port is streamed so that a failure shows which row lacked its count.
      EXPECT_TRUE(row.BytesSent.has_value()) << row.SubItems[4];
    }
  }
}

}  // namespace
}  // namespace quorvex::connections
