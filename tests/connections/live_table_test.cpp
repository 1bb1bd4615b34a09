// The Linux provider over real loopback connections between peers the test starts, checked
// against ss(8) and against the procfs fallback; the row filters over the live table.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "connections/connection_refresh.h"
#include "platform/linux/socket_owners.h"
#include "platform/linux/tcp_sockets.h"
#include "platform/linux/tcp_table_builder.h"
#include "platform/linux/unique_fd.h"
#include "tests/connections/peer_fixture.h"

namespace quorvex::connections {
namespace {

using quorvex::testing::AnswerField;
using quorvex::testing::ChildProcess;
using quorvex::testing::CopyPeer;
using quorvex::testing::TempFolder;

// Ordering and equality compare local address, local port, remote address and remote port in that
// order, which lets endpoints key a std::set and lets a table row be matched against an ss row by
// ==.
struct Endpoints {
  std::string local;
  std::uint16_t localPort;
  std::string remote;
  std::uint16_t remotePort;
  auto operator<=>(const Endpoints&) const = default;
};

// One provider row reduced to what the tests compare: the ends as text and host-order ports, the
// numeric state, and the owning PID, where 0 means no owner was found.
struct TableRow {
  Endpoints ends;
  std::uint32_t state;
  std::uint32_t pid;
};

// Converts each raw row through DottedFromField and PortFromField, keeping the table's order, so
// tests can compare rows with == on Endpoints.
std::vector<TableRow> RowsOf(const TcpTableBuffer& table) {
  std::vector<TableRow> rows;
  for (std::uint32_t i = 0; i < table.NumEntries(); ++i) {
    const MIB_TCPROW_OWNER_PID row = table.Row(i);
    rows.push_back({{DottedFromField(row.dwLocalAddr), PortFromField(row.dwLocalPort),
                     DottedFromField(row.dwRemoteAddr), PortFromField(row.dwRemotePort)},
                    row.dwState,
                    row.dwOwningPid});
  }
  return rows;
}

// Runs the two-call protocol: the size query must answer kErrorInsufficientBuffer and set `size`,
// then a buffer of exactly that size must fill with kNoError; EXPECT rather than ASSERT because
// the function returns a value.
TcpTableBuffer ReadLiveTable() {
  BindGetExtendedTcpTable();
  std::uint32_t size = 0;
  EXPECT_EQ(QueryTcpTableSize(size), kErrorInsufficientBuffer);
  TcpTableBuffer table(size);
  EXPECT_EQ(FillTcpTable(table, size), kNoError);
  return table;
}

// ss -4tanpH: "STATE RECV-Q SEND-Q LOCAL:PORT PEER:PORT [users:((...,pid=N,fd=M),...)]".
struct SsRow {
  Endpoints ends;
  std::uint32_t state;
  // A set, so begin() is the lowest PID among the processes that share the socket.
  std::set<std::uint32_t> pids;
};

// Maps the state names ss prints to the numbers the provider's rows are compared against; a name
// missing from the map gives 0, which matches no state the tests wait for.
std::uint32_t CodeOfSsState(const std::string& name) {
  static const std::map<std::string, std::uint32_t> codes = {
      {"UNCONN", 1},  {"LISTEN", 2},     {"SYN-SENT", 3},   {"SYN-RECV", 4},
      {"ESTAB", 5},   {"FIN-WAIT-1", 6}, {"FIN-WAIT-2", 7}, {"CLOSE-WAIT", 8},
      {"CLOSING", 9}, {"LAST-ACK", 10},  {"TIME-WAIT", 11}};
  const auto it = codes.find(name);
  return it == codes.end() ? 0 : it->second;
}

// Returns the first executable among the fixed locations, or an empty string, which makes SetUp
// skip the test.
std::string SsPath() {
  for (const char* path : {"/usr/bin/ss", "/bin/ss", "/usr/sbin/ss", "/sbin/ss"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// "127.0.0.1:80"; ss writes "*" for a wildcard address or port.
std::pair<std::string, std::uint16_t> SplitEndpoint(const std::string& text) {
  const auto colon = text.rfind(':');
  const std::string address = text.substr(0, colon), port = text.substr(colon + 1);
  return {address == "*" ? "0.0.0.0" : address,
          port == "*" ? std::uint16_t{0} : static_cast<std::uint16_t>(std::stoul(port))};
}

// The sockets with `port` at either end, filtered in the kernel: on a busy machine the whole table
// has tens of thousands of lines, and reading it takes long enough for a TIME-WAIT socket of the
// test to expire.
std::vector<SsRow> RunSs(std::uint16_t port) {
  int status = 0;
  // For port 8080 this is ":8080", used on both sides of the ss filter expression.
  const std::string p = ":" + std::to_string(port);
  const std::string output = quorvex::testing::RunAndCapture(
      {SsPath(), "-4tanpH", "(", "sport", "=", p, "or", "dport", "=", p, ")"}, &status);
  // A nonzero exit from ss makes the rows below empty or partial, so the failure is reported here.
  EXPECT_EQ(status, 0);
  std::vector<SsRow> rows;
  std::istringstream lines(output);
  std::string line;
  static const std::regex pidPattern("pid=([0-9]+)");
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string state, recvQ, sendQ, local, peer;
    // Lines with fewer than five fields are skipped instead of producing a half-filled row.
    if (!(fields >> state >> recvQ >> sendQ >> local >> peer)) continue;
    SsRow row;
    std::tie(row.ends.local, row.ends.localPort) = SplitEndpoint(local);
    std::tie(row.ends.remote, row.ends.remotePort) = SplitEndpoint(peer);
    row.state = CodeOfSsState(state);
    // Every pid=N on the line is collected, so a socket held by several processes gives several
    // PIDs.
    for (std::sregex_iterator it(line.begin(), line.end(), pidPattern), end; it != end; ++it) {
      row.pids.insert(static_cast<std::uint32_t>(std::stoul((*it)[1])));
    }
    rows.push_back(row);
  }
  return rows;
}

// Sockets are told apart by both ends: another program's socket may use one of our port numbers
// at one of its ends (a busy machine reuses every ephemeral port), never both ends.
using EndsSet = std::set<Endpoints>;

// A multiset keeps duplicates: the two ESTAB ends of one connection count as two entries, which is
// what the settled set expects.
std::multiset<std::uint32_t> StatesOf(const std::vector<SsRow>& rows, const EndsSet& ours) {
  std::multiset<std::uint32_t> states;
  for (const SsRow& row : rows) {
    if (ours.contains(row.ends)) states.insert(row.state);
  }
  return states;
}

// The server's forked child ends with its parent; ending it by its PID first is tidier. Its parent
// is still alive when this runs, so the PID cannot have been reused.
struct EndSharerOnExit {
  pid_t pid;
  // SIGKILL cannot be caught, so the child ends here even if it is blocked on a command.
  ~EndSharerOnExit() { ::kill(pid, SIGKILL); }
};

class LiveTableTest : public ::testing::Test {
 protected:
  // The tag is this process's PID, so the copied peers' names differ between test processes
  // running at the same time.
  void SetUp() override {
    if (SsPath().empty()) GTEST_SKIP() << "ss is not installed";
    tag_ = std::to_string(::getpid());
  }
  // The copy is named "qvx-<role>-<tag>", the same name the filter test later expects as a row's
  // process name.
  std::string Peer(const std::string& role) {
    return CopyPeer(folder_, "qvx-" + role + "-" + tag_);
  }

  // Holds the peer copies; its path also appears in the expected rows of the filter test.
  TempFolder folder_;
  std::string tag_;
};

TEST_F(LiveTableTest, EverySocketOfThePeersMatchesSsInPortsStatesAndOwners) {
  ChildProcess server({Peer("srv")});
  ChildProcess client({Peer("cli")});
  // Field 0 of the listen answer is the port the server bound on 127.0.0.1.
  const auto port = static_cast<std::uint16_t>(AnswerField(server.Ask("listen 127.0.0.1")));
  const std::string connect = "connect 127.0.0.1 " + std::to_string(port);
  const auto open = [&] {
    const std::string answer = client.Ask(connect);
    // The test expects field 1 of the accept answer to equal field 1 of the connect answer, the
    // client's local port, tying each accepted socket to its connection.
    EXPECT_EQ(AnswerField(server.Ask("accept"), 1), AnswerField(answer, 1));
    return static_cast<std::uint16_t>(AnswerField(answer, 1));
  };
  const std::uint16_t established = open();
  const std::uint16_t closeWait = open();  // the client closes: server end in CLOSE-WAIT
  const std::uint16_t timeWait = open();   // the server closes first: its end in TIME-WAIT
  client.Ask("close 2");
  server.Ask("close 3");
  client.Ask("close 3");
  // A child that shares every descriptor of the server: each socket has two owners.
  const auto sharer = static_cast<pid_t>(AnswerField(server.Ask("fork")));
  const EndSharerOnExit endSharer{sharer};
  // Both processes hold the server's sockets, and the expected owner is the lower of their two
  // PIDs, the same choice ss rows give through pids.begin().
  const std::uint32_t serverOwner = static_cast<std::uint32_t>(std::min(server.Pid(), sharer));
  const std::string lo = "127.0.0.1";
  // Seven ends in all: the listener with a wildcard remote end, plus both directions of each of
  // the three connections.
  EndsSet ours = {{lo, port, "0.0.0.0", 0}};
  for (const std::uint16_t clientPort : {established, closeWait, timeWait}) {
    ours.insert({lo, clientPort, lo, port});
    ours.insert({lo, port, lo, clientPort});
  }

  // Six states are expected: listener 2, both ESTAB ends 5 and 5, the client's FIN-WAIT-2 7 and
  // the server's CLOSE-WAIT 8 on the second connection, and the server's TIME-WAIT 11 on the
  // third, whose client end has gone away once both sides closed.
  const std::multiset<std::uint32_t> settled = {2, 5, 5, 7, 8, 11};
  std::vector<SsRow> ss = RunSs(port);
  // Polls for up to 100 rounds of 50 ms, about five seconds, until the kernel has moved every
  // socket into its settled state.
  for (int i = 0; i < 100 && StatesOf(ss, ours) != settled; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ss = RunSs(port);
  }
  ASSERT_EQ(StatesOf(ss, ours), settled);
  // Read only after ss shows the settled states, so the provider sees the same sockets in the same
  // states.
  const std::vector<TableRow> all = RowsOf(ReadLiveTable());

  std::vector<TableRow> mine;
  std::copy_if(all.begin(), all.end(), std::back_inserter(mine),
               [&ours](const TableRow& row) { return ours.contains(row.ends); });
  // Exactly one provider row for each of the six settled sockets, no duplicates and none missing.
  ASSERT_EQ(mine.size(), settled.size());
  for (const SsRow& theirs : ss) {
    if (!ours.contains(theirs.ends)) continue;
    const auto match = std::find_if(mine.begin(), mine.end(), [&](const TableRow& row) {
      return row.ends == theirs.ends && row.state == theirs.state;
    });
    ASSERT_NE(match, mine.end()) << theirs.ends.localPort << " -> " << theirs.ends.remotePort;
    // With no PID listed by ss the expected owner is 0; otherwise it is the lowest PID, since the
    // set is ordered.
    const std::uint32_t expectedPid = theirs.pids.empty() ? 0 : *theirs.pids.begin();
    EXPECT_EQ(match->pid, expectedPid) << theirs.ends.localPort << " state " << theirs.state;
  }

  const auto find = [&](const Endpoints& ends) -> const TableRow& {
    const auto it = std::find_if(mine.begin(), mine.end(),
                                 [&](const TableRow& row) { return row.ends == ends; });
    EXPECT_NE(it, mine.end());
    // Falls back to the first row only so a reference can still be returned after EXPECT_NE has
    // reported the miss; mine is non-empty after the size assertion above.
    return it == mine.end() ? mine.front() : *it;
  };
  EXPECT_EQ(find({lo, port, "0.0.0.0", 0}).state, 2u);
  EXPECT_EQ(find({lo, port, "0.0.0.0", 0}).pid, serverOwner);
  EXPECT_EQ(find({lo, established, lo, port}).pid, static_cast<std::uint32_t>(client.Pid()));
  EXPECT_EQ(find({lo, established, lo, port}).state, 5u);
  EXPECT_EQ(find({lo, port, lo, established}).pid, serverOwner);
  EXPECT_EQ(find({lo, port, lo, closeWait}).state, 8u);
  EXPECT_EQ(find({lo, port, lo, closeWait}).pid, serverOwner);
  EXPECT_EQ(find({lo, closeWait, lo, port}).state, 7u);  // orphaned FIN-WAIT-2
  // The client has closed its descriptor, so no process holds this socket and its owner is 0.
  EXPECT_EQ(find({lo, closeWait, lo, port}).pid, 0u);
  EXPECT_EQ(find({lo, port, lo, timeWait}).state, 11u);
  EXPECT_EQ(find({lo, port, lo, timeWait}).pid, 0u);

  // The procfs fallback reads the same sockets with the same owners.
  const auto fallback = platform::ReadTcpTableOwnerPid("/proc", false);
  ASSERT_TRUE(fallback.has_value());
  TcpTableBuffer fallbackTable(fallback->size());
  // Copies the fallback's bytes into a TcpTableBuffer so RowsOf can read them like the provider's
  // table.
  std::memcpy(fallbackTable.data(), fallback->data(), fallback->size());
  std::vector<std::tuple<Endpoints, std::uint32_t, std::uint32_t>> viaNetlink, viaProcfs;
  for (const TableRow& row : mine) viaNetlink.emplace_back(row.ends, row.state, row.pid);
  for (const TableRow& row : RowsOf(fallbackTable)) {
    if (ours.contains(row.ends)) viaProcfs.emplace_back(row.ends, row.state, row.pid);
  }
  // The vectors are compared element by element, so the two readers must list these sockets in the
  // same order as well as with the same states and owners.
  EXPECT_EQ(viaNetlink, viaProcfs);
}

// One connected pair held by this test process itself.
struct OwnConnection {
  platform::UniqueFd listener, client, server;
  // Host byte order, read back with getsockname after binding to port 0.
  std::uint16_t port = 0;
};

// Both ends of a connected socket, as the kernel reports them.
Endpoints EndsOf(const platform::UniqueFd& socket) {
  sockaddr_in local{}, remote{};
  socklen_t localLength = sizeof local, remoteLength = sizeof remote;
  EXPECT_EQ(::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &localLength), 0);
  EXPECT_EQ(::getpeername(socket.Get(), reinterpret_cast<sockaddr*>(&remote), &remoteLength), 0);
  char localText[INET_ADDRSTRLEN] = {}, remoteText[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &local.sin_addr, localText, sizeof localText);
  ::inet_ntop(AF_INET, &remote.sin_addr, remoteText, sizeof remoteText);
  return {localText, ntohs(local.sin_port), remoteText, ntohs(remote.sin_port)};
}

// Binds to port 0 so the kernel picks a free port, then connects a client and accepts it, leaving
// a listener and both ends of one connection owned by this process.
OwnConnection ConnectToSelf(const char* address) {
  OwnConnection own;
  sockaddr_in where{};
  where.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &where.sin_addr);
  own.listener = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  socklen_t length = sizeof where;
  EXPECT_EQ(::bind(own.listener.Get(), reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  EXPECT_EQ(::listen(own.listener.Get(), 4), 0);
  ::getsockname(own.listener.Get(), reinterpret_cast<sockaddr*>(&where), &length);
  own.port = ntohs(where.sin_port);
  own.client = platform::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  EXPECT_EQ(::connect(own.client.Get(), reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  own.server = platform::UniqueFd(::accept4(own.listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  return own;
}

struct LiveFilterCase {
  const char* name;
  bool remoteOnly;
  std::vector<std::string> localAddresses;
  // Which of the four peer rows stay: client→.1, server .1, client→.2, server .2.
  std::array<bool, 4> kept;
};
// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const LiveFilterCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveFilterTest : public LiveTableTest,
                       public ::testing::WithParamInterface<LiveFilterCase> {};

TEST_P(LiveFilterTest, RowsOfPeersOnLoopbackOneAndTwo) {
  const LiveFilterCase& c = GetParam();
  ChildProcess serverOne({Peer("srv1")});
  ChildProcess serverTwo({Peer("srv2")});
  ChildProcess client({Peer("cli")});
  const auto portOne = static_cast<std::uint16_t>(AnswerField(serverOne.Ask("listen 127.0.0.1")));
  const auto portTwo = static_cast<std::uint16_t>(AnswerField(serverTwo.Ask("listen 127.0.0.2")));
  const auto clientOne = static_cast<std::uint16_t>(
      AnswerField(client.Ask("connect 127.0.0.1 " + std::to_string(portOne)), 1));
  serverOne.Ask("accept");
  const auto clientTwo = static_cast<std::uint16_t>(
      AnswerField(client.Ask("connect 127.0.0.2 " + std::to_string(portTwo)), 1));
  serverTwo.Ask("accept");
  // Held by this test process, whose PID is passed to AddConnectionRows below; none of its
  // connections may appear in the rows.
  const OwnConnection own = ConnectToSelf("127.0.0.2");

  const std::string computer = "host-under-test";
  // The resolver prefixes "at " to the address, so the expected rows can check the name column;
  // remoteOnly is read from the case on every call.
  const TRefreshEnvironment env{c.localAddresses, computer, [&c] { return c.remoteOnly; },
                                [](const std::string& address) { return "at " + address; },
                                nullptr};
  const TcpTableBuffer table = ReadLiveTable();
  const process::TProcessSnapshot snapshot = process::CreateToolhelp32Snapshot();
  std::vector<TConnectionRow> rows;
  // Each row the lister produces is moved into `rows` through the callback.
  AddConnectionRows(env, table, snapshot, static_cast<std::uint32_t>(::getpid()),
                    [&rows](TConnectionRow&& row) { rows.push_back(std::move(row)); });

  const auto pid = [](const ChildProcess& p) { return std::to_string(p.Pid()); };
  const auto expected = [&](const ChildProcess& owner, const std::string& role,
                            const std::string& local, std::uint16_t localPort,
                            const std::string& remote, std::uint16_t remotePort) {
    const std::string name = "qvx-" + role + "-" + tag_;
    // The caption is the owner's PID; the sub-items run name, protocol, computer, local address,
    // local port, an empty field, remote address, remote port, state, resolved name and the copy's
    // full path.
    return TConnectionRow{pid(owner),
                          {name, "TCP", computer, local, std::to_string(localPort), "", remote,
                           std::to_string(remotePort), "ESTABLISHED", "at " + remote,
                           (folder_.Path() / name).string()}};
  };
  const std::string lo1 = "127.0.0.1", lo2 = "127.0.0.2";
  const TConnectionRow candidates[4] = {expected(client, "cli", lo1, clientOne, lo1, portOne),
                                        expected(serverOne, "srv1", lo1, portOne, lo1, clientOne),
                                        expected(client, "cli", lo1, clientTwo, lo2, portTwo),
                                        expected(serverTwo, "srv2", lo2, portTwo, lo1, clientTwo)};
  for (int i = 0; i < 4; ++i) {
    // A kept candidate must appear exactly once and a dropped one not at all; the index is printed
    // on failure.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), candidates[i]), c.kept[i] ? 1 : 0) << i;
  }
  const std::set<std::string> peers = {pid(client), pid(serverOne), pid(serverTwo)};
  const EndsSet ownEnds = {EndsOf(own.client), EndsOf(own.server)};
  for (const TConnectionRow& row : rows) {
    // Rebuilds the ends from sub-items 3, 4, 6 and 7, the same positions the expected rows use.
    const Endpoints ends{row.SubItems[3], static_cast<std::uint16_t>(std::stoul(row.SubItems[4])),
                         row.SubItems[6], static_cast<std::uint16_t>(std::stoul(row.SubItems[7]))};
    EXPECT_FALSE(ownEnds.contains(ends)) << "a connection of this process was listed";
    EXPECT_NE(row.Caption, std::to_string(::getpid()));
    // The test expects no row without an owner and, from the next check, no row whose remote end
    // is the wildcard, so listeners and orphaned sockets stay out.
    EXPECT_NE(row.Caption, "0");
    EXPECT_NE(row.SubItems[6], "0.0.0.0");
    if (peers.contains(row.Caption)) {
      // Each row of a peer must be one of the four candidates, so the peers hold no other listed
      // connections.
      EXPECT_EQ(std::count(std::begin(candidates), std::end(candidates), row), 1);
    }
  }
}

// The lambda names each instance after the case, as in
// RemoteOnlyAndListedAddresses/LiveFilterTest.RowsOfPeersOnLoopbackOneAndTwo/AllShown.
INSTANTIATE_TEST_SUITE_P(
    RemoteOnlyAndListedAddresses, LiveFilterTest,
    ::testing::Values(
        LiveFilterCase{"AllShown", false, {}, {true, true, true, true}},
        // 127.0.0.2 is loopback like 127.0.0.1: hidden without being listed.
        LiveFilterCase{"RemoteOnly", true, {}, {false, false, false, false}},
        LiveFilterCase{"RemoteOnlyTwoListed", true, {"127.0.0.2"}, {false, false, false, false}},
        LiveFilterCase{"AllShownTwoListed", false, {"127.0.0.2"}, {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveProviderTest, AnswersTheTwoCallProtocolWithExactSizes) {
  BindGetExtendedTcpTable();
  ASSERT_NE(GetExtendedTcpTable, nullptr);
  const OwnConnection own = ConnectToSelf("127.0.0.1");

  std::uint32_t size = 0;
  ASSERT_EQ(GetExtendedTcpTable(nullptr, &size, false, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
            kErrorInsufficientBuffer);
  // The reported size is the header plus a whole number of rows, never a partial row.
  ASSERT_EQ((size - kTcpTableHeaderSize) % sizeof(MIB_TCPROW_OWNER_PID), 0u);
  TcpTableBuffer table(size);
  std::uint32_t fillSize = size;
  ASSERT_EQ(GetExtendedTcpTable(table.data(), &fillSize, true, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
            kNoError);
  // Filling with the exact size leaves the size unchanged, and the row count follows from it: size
  // minus header, divided by the row size.
  EXPECT_EQ(fillSize, size);
  EXPECT_EQ(std::size_t{table.NumEntries()},
            (size - kTcpTableHeaderSize) / sizeof(MIB_TCPROW_OWNER_PID));
  const auto rows = RowsOf(table);
  const auto listener = std::find_if(rows.begin(), rows.end(), [&](const TableRow& row) {
    return row.ends == Endpoints{"127.0.0.1", own.port, "0.0.0.0", 0};
  });
  ASSERT_NE(listener, rows.end());
  // The listener from ConnectToSelf belongs to this process, and its state is 2, the code
  // CodeOfSsState gives LISTEN.
  EXPECT_EQ(listener->pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(listener->state, 2u);

  // A buffer too small for the table: 122 and the size it needs.
  size = 0;
  ASSERT_EQ(GetExtendedTcpTable(nullptr, &size, false, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
            kErrorInsufficientBuffer);
  // One byte short of the measured size.
  TcpTableBuffer tooSmall(size - 1);
  std::uint32_t smallSize = size - 1;
  EXPECT_EQ(
      GetExtendedTcpTable(tooSmall.data(), &smallSize, true, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
      kErrorInsufficientBuffer);
  // The fill must report a size at least one byte larger than the buffer it was given.
  EXPECT_GE(smallSize, size - 1 + 1);
}

bool HasListener(const TcpTableBuffer& table, std::uint16_t port) {
  const auto rows = RowsOf(table);
  return std::any_of(rows.begin(), rows.end(), [port](const TableRow& row) {
    return row.ends == Endpoints{"127.0.0.1", port, "0.0.0.0", 0};
  });
}

// The provider keeps the table its size query measured for the fill that follows, but never
// longer than a second after it was measured: a fill that comes later, also after a fill whose
// buffer was too small, reads anew and sees the sockets opened meanwhile.
TEST(LiveProviderTest, AFillLaterThanASecondAfterTheMeasurementReadsAnew) {
  BindGetExtendedTcpTable();
  std::uint32_t size = 0;
  ASSERT_EQ(GetExtendedTcpTable(nullptr, &size, false, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
            kErrorInsufficientBuffer);
  // With the second sleep below, the fill comes 1.2 s after the measurement, past the one-second
  // limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  TcpTableBuffer tooSmall(size - 1);
  std::uint32_t smallSize = size - 1;
  ASSERT_EQ(
      GetExtendedTcpTable(tooSmall.data(), &smallSize, true, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
      kErrorInsufficientBuffer);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));

  const OwnConnection opened = ConnectToSelf("127.0.0.1");
  // Room for the new sockets and for whatever else the machine opened meanwhile: a busy machine
  // opens thousands a second, and every closed one stays a minute in TIME-WAIT.
  std::uint32_t fillSize = smallSize + 65536 * sizeof(MIB_TCPROW_OWNER_PID);
  TcpTableBuffer table(fillSize);
  const std::uint32_t result =
      GetExtendedTcpTable(table.data(), &fillSize, true, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0);
  ASSERT_EQ(result, kNoError) << "the machine opened more than 65,536 sockets meanwhile";
  // The listener opened after the measurement must appear, which only happens if the fill read the
  // sockets again.
  EXPECT_TRUE(HasListener(table, opened.port)) << "a table measured 1.2 s ago was handed out";
}

TEST(LiveProviderTest, RefusesParametersItDoesNotServe) {
  BindGetExtendedTcpTable();
  std::uint32_t size = 0;
  // An address family other than kAfInet.
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, false, 23, TCP_TABLE_OWNER_PID_ALL, 0),
            kErrorInvalidParameter);
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, false, kAfInet, TCP_TABLE_BASIC_ALL, 0),
            kErrorInvalidParameter);
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, false, kAfInet, TCP_TABLE_OWNER_PID_ALL, 1),
            kErrorInvalidParameter);
  // A null size pointer is refused even with otherwise valid parameters.
  EXPECT_EQ(GetExtendedTcpTable(nullptr, nullptr, false, kAfInet, TCP_TABLE_OWNER_PID_ALL, 0),
            kErrorInvalidParameter);
}

// Owner of the listener on `port` in a table read now; kNotListed when the table lacks it.
constexpr std::uint32_t kNotListed = 0xFFFFFFFF;
std::uint32_t ListenerOwner(std::uint16_t port) {
  const auto table = platform::ReadTcpTableOwnerPid("/proc", true);
  if (!table) return kNotListed;
  TcpTableBuffer buffer(table->size());
  std::memcpy(buffer.data(), table->data(), table->size());
  for (const TableRow& row : RowsOf(buffer)) {
    if (row.ends == Endpoints{"127.0.0.1", port, "0.0.0.0", 0}) return row.pid;
  }
  return kNotListed;
}

TEST(LiveProviderTest, AnotherUsersSocketHasOwnerZeroForAnUnprivilegedReader) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  OwnConnection rootOwned = ConnectToSelf("127.0.0.1");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const platform::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As nobody, without capabilities: the root process's descriptors cannot be read. The
    // copies inherited through fork go first, or this process would own the sockets too.
    rootOwned.listener.Reset();
    rootOwned.client.Reset();
    rootOwned.server.Reset();
    // Left as kNotListed if dropping privileges fails, so the parent's checks then fail.
    std::uint32_t answer[2] = {kNotListed, kNotListed};
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      const OwnConnection mine = ConnectToSelf("127.0.0.1");
      answer[0] = ListenerOwner(rootOwned.port);
      answer[1] = ListenerOwner(mine.port);
    }
    // The exit status records whether all eight bytes were written.
    const bool written = ::write(writeEnd.Get(), answer, sizeof answer) == sizeof answer;
    ::_exit(written ? 0 : 1);
  }
  std::uint32_t answer[2] = {};
  const ssize_t got = ::read(readEnd.Get(), answer, sizeof answer);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A short read means the child did not answer fully.
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
  EXPECT_EQ(answer[0], 0u);                                 // listed, owner not visible
  EXPECT_EQ(answer[1], static_cast<std::uint32_t>(child));  // its own socket: visible
}

class LiveReaderTest : public ::testing::TestWithParam<bool> {};

TEST_P(LiveReaderTest, ReportsAListenerWithItsInodeAndOwner) {
  const OwnConnection own = ConnectToSelf("127.0.0.1");
  struct stat info {};
  ASSERT_EQ(::fstat(own.listener.Get(), &info), 0);
  const auto sockets =
      GetParam() ? platform::ReadTcpSocketsNetlink() : platform::ReadTcpSocketsProcfs("/proc");
  ASSERT_TRUE(sockets.has_value());
  const auto listener = std::find_if(sockets->begin(), sockets->end(),
                                     [&](const auto& s) { return s.Inode == info.st_ino; });
  ASSERT_NE(listener, sockets->end());
  // The readers keep the kernel's own state number, 10 for this listener, not the table codes used
  // elsewhere.
  EXPECT_EQ(listener->LinuxState, 10);
  EXPECT_EQ(DottedFromField(listener->LocalAddr), "127.0.0.1");
  EXPECT_EQ(listener->LocalPort, own.port);
  EXPECT_EQ(listener->RemoteAddr, 0u);

  // Only inodes already in the map are looked up; each starts with owner 0 and is filled with the
  // PID found holding it.
  platform::SocketOwners owners = {{info.st_ino, 0}};
  platform::FindSocketOwners("/proc", owners);
  EXPECT_EQ(owners.at(info.st_ino), static_cast<std::uint32_t>(::getpid()));
}

// The instances are named Netlink and Procfs after the parameter.
INSTANTIATE_TEST_SUITE_P(NetlinkAndProcfs, LiveReaderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Netlink" : "Procfs"; });

}  // namespace
}  // namespace quorvex::connections
