// quorvex-cli without a subcommand, run as a program against peers the test starts.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <ostream>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "tests/connections/peer_fixture.h"

namespace quorvex::testing {
namespace {

const std::string kHeader =
    "PID\t程序名称\t协议\t本地主机\t本地IP\t本地端口\t远程服务器\t远程IP\t远程端口\t状态\t地址\t"
    "文件路径";
const std::string kNoDatabase = "缺少数据库QQWry.dat";

// The echo request goes to a proxy at port 0 on loopback, where no program can listen, so it is
// refused at once whatever else runs on the machine.
const EnvironmentChanges kEnvironment = {
    {"http_proxy", "http://127.0.0.1:0"}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Terminal columns of UTF-8 text whose wide characters are all CJK (three bytes, lead E3..E9).
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xE3 && lead <= 0xE9) {
      columns += 2, i += 3;
    } else {
      columns += 1, i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
  }
  return columns;
}

class CliConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tag_ = std::to_string(::getpid());
    serverPath_ = CopyPeer(folder_, "qvx-clisrv-" + tag_);
    clientPath_ = CopyPeer(folder_, "qvx-clicli-" + tag_);
    server_.emplace(std::vector<std::string>{serverPath_});
    client_.emplace(std::vector<std::string>{clientPath_});
    port_ = std::to_string(AnswerField(server_->Ask("listen 127.0.0.2")));
    clientPort_ = std::to_string(AnswerField(client_->Ask("connect 127.0.0.2 " + port_), 1));
    server_->Ask("accept");
  }

  std::string Cli(std::vector<std::string> args, int* status) {
    args.insert(args.begin(), QUORVEX_CLI);
    return RunAndCapture(args, status, kEnvironment);
  }

  // The client's row as TSV fields, whatever the computer name is.
  std::vector<std::string> ClientRow(const std::string& computer) const {
    return {std::to_string(client_->Pid()),
            "qvx-clicli-" + tag_,
            "TCP",
            computer,
            "127.0.0.1",
            clientPort_,
            "",
            "127.0.0.2",
            port_,
            "ESTABLISHED",
            kNoDatabase,
            clientPath_};
  }

  TempFolder folder_;
  std::string tag_, serverPath_, clientPath_, port_, clientPort_;
  std::optional<ChildProcess> server_, client_;
};

std::vector<std::vector<std::string>> RowsOfPeer(const std::vector<std::string>& lines,
                                                 const std::string& pid) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = Fields(lines[i]);
    if (!fields.empty() && fields[0] == pid) rows.push_back(fields);
  }
  return rows;
}

TEST_F(CliConnectionsTest, TsvHasTheCaptionsAndTwelveFieldsPerRow) {
  int status = -1;
  const auto lines =
      Lines(Cli({"--all", "--format", "tsv", "--db", "/nonexistent/QQWry.Dat"}, &status));
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kHeader);
  for (const std::string& line : lines) EXPECT_EQ(Fields(line).size(), 12u) << line;

  const auto clientRows = RowsOfPeer(lines, std::to_string(client_->Pid()));
  ASSERT_EQ(clientRows.size(), 1u);
  EXPECT_EQ(clientRows[0], ClientRow(clientRows[0][3]));

  // Both ends are in 127.0.0.0/8, this machine: hidden while remote-only is on.
  const auto remoteOnly =
      Lines(Cli({"--format", "tsv", "--db", "/nonexistent/QQWry.Dat"}, &status));
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(RowsOfPeer(remoteOnly, std::to_string(client_->Pid())).empty());
  EXPECT_TRUE(RowsOfPeer(remoteOnly, std::to_string(server_->Pid())).empty());
}

TEST_F(CliConnectionsTest, AllShowsConnectionsToThisMachine) {
  int status = -1;
  const auto lines =
      Lines(Cli({"--all", "--format=tsv", "--db", "/nonexistent/QQWry.Dat"}, &status));
  ASSERT_EQ(status, 0);
  const auto serverRows = RowsOfPeer(lines, std::to_string(server_->Pid()));
  ASSERT_EQ(serverRows.size(), 1u);
  EXPECT_EQ(serverRows[0][4], "127.0.0.2");
  EXPECT_EQ(serverRows[0][5], port_);
  EXPECT_EQ(serverRows[0][7], "127.0.0.1");
  EXPECT_EQ(serverRows[0][8], clientPort_);
  EXPECT_EQ(RowsOfPeer(lines, std::to_string(client_->Pid())).size(), 1u);
}

TEST_F(CliConnectionsTest, TheTableAlignsEveryColumnUnderItsCaption) {
  int status = -1;
  const auto lines = Lines(Cli({"--all", "--db", "/nonexistent/QQWry.Dat"}, &status));
  ASSERT_EQ(status, 0);
  ASSERT_GE(lines.size(), 2u);
  const std::string pid = std::to_string(client_->Pid());
  const auto row = std::find_if(lines.begin() + 1, lines.end(), [&](const std::string& line) {
    return line.starts_with(pid + " ");
  });
  ASSERT_NE(row, lines.end());
  const std::string& header = lines[0];
  // Each value of the row starts in the same terminal column as its caption.
  const std::vector<std::string> cells = ClientRow("");
  const char* captions[] = {"程序名称", "协议", "本地IP", "本地端口", "远程IP",
                            "远程端口", "状态", "地址",   "文件路径"};
  const std::size_t cellIndex[] = {1, 2, 4, 5, 7, 8, 9, 10, 11};
  std::size_t searchFrom = 0;
  for (std::size_t i = 0; i < std::size(captions); ++i) {
    const std::size_t captionAt = header.find(captions[i]);
    ASSERT_NE(captionAt, std::string::npos) << captions[i];
    const std::size_t cellAt = row->find(cells[cellIndex[i]], searchFrom);
    ASSERT_NE(cellAt, std::string::npos) << cells[cellIndex[i]];
    EXPECT_EQ(Columns(row->substr(0, cellAt)), Columns(header.substr(0, captionAt))) << captions[i];
    searchFrom = cellAt + cells[cellIndex[i]].size();
  }
}

TEST_F(CliConnectionsTest, JsonHasOneObjectPerRowKeyedByCaption) {
  int status = -1;
  const std::string out =
      Cli({"--all", "--format", "json", "--db", "/nonexistent/QQWry.Dat"}, &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(out.starts_with("[") && out.ends_with("]\n")) << out;
  const auto row = ClientRow("");
  const std::string fragment =
      "{\"PID\":\"" + row[0] + "\",\"程序名称\":\"" + row[1] + "\",\"协议\":\"TCP\",\"本地主机\":";
  EXPECT_NE(out.find(fragment), std::string::npos) << out;
  const std::string tail = "\"本地IP\":\"127.0.0.1\",\"本地端口\":\"" + clientPort_ +
                           "\",\"远程服务器\":\"\",\"远程IP\":\"127.0.0.2\",\"远程端口\":\"" +
                           port_ + "\",\"状态\":\"ESTABLISHED\",\"地址\":\"" + kNoDatabase +
                           "\",\"文件路径\":\"" + clientPath_ + "\"}";
  EXPECT_NE(out.find(tail), std::string::npos) << out;
}

TEST_F(CliConnectionsTest, FilterSortAndBytesShapeTheListing) {
  int status = -1;
  // The filter keeps the two peers' rows (their paths share the test's folder; asked for in
  // upper case), sorted by local port descending; --bytes adds the two counts as numbers.
  std::string folderName = folder_.Path().filename().string();
  for (char& c : folderName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string out = Cli({"--all", "--format", "json", "--bytes", "--filter", folderName,
                               "--sort", "-local-port", "--db", "/nonexistent/QQWry.Dat"},
                              &status);
  ASSERT_EQ(status, 0);
  const nlohmann::json rows = nlohmann::json::parse(out);
  ASSERT_EQ(rows.size(), 2u) << out;
  std::vector<std::uint64_t> ports;
  for (const nlohmann::json& row : rows) {
    EXPECT_EQ(row.size(), 14u);
    EXPECT_TRUE(row.at("已发送").is_number_unsigned()) << row;
    EXPECT_TRUE(row.at("已接收").is_number_unsigned()) << row;
    ports.push_back(std::stoull(row.at("本地端口").get<std::string>()));
  }
  EXPECT_GT(ports[0], ports[1]);
  EXPECT_EQ(rows[ports[0] == std::stoull(port_) ? 0 : 1].at("PID").get<std::string>(),
            std::to_string(server_->Pid()));

  // A text nobody has keeps no row; the header stays.
  const auto lines = Lines(Cli({"--all", "--format", "tsv", "--filter", "no such text " + tag_,
                                "--db", "/nonexistent/QQWry.Dat"},
                               &status));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lines, std::vector<std::string>{kHeader});
}

// A database that exists but cannot be opened: the message goes to standard error and the rows
// are listed without locations, as the window lists them after its error box; status 0.
TEST_F(CliConnectionsTest, ADatabaseThatCannotBeOpenedStillListsWithStatusZero) {
  if (::geteuid() != 0) GTEST_SKIP() << "running the program as another user needs root";
  const std::filesystem::path database = folder_.Path() / "QQWry.Dat";
  std::ofstream(database) << "not readable by nobody";
  std::filesystem::permissions(database, std::filesystem::perms::none);
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
  int status = -1;
  const auto lines =
      Lines(RunAndCapture({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           QUORVEX_CLI, "--format", "tsv", "--all", "--db", database.string()},
                          &status, kEnvironment));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], kHeader);
}

// SIGINT (Ctrl-C) and SIGTERM both end the watch with status 0.
class CliWatchTest : public CliConnectionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliWatchTest, RepeatsUntilInterruptedAndEndsWithStatusZero) {
  ChildProcess cli(
      {QUORVEX_CLI, "--watch", "1", "--format", "tsv", "--db", "/nonexistent/QQWry.Dat"},
      kEnvironment);
  int headers = 0;
  while (headers < 2) {
    const std::optional<std::string> line = cli.ReadLine();
    ASSERT_TRUE(line.has_value()) << "output ended before the second refresh";
    if (*line == kHeader) ++headers;
  }
  cli.Signal(GetParam());
  cli.ReadAll();  // what the program still writes, so it never waits on a full pipe
  const int status = cli.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// True while the program waits in write(2) on its standard output.
bool BlockedWritingOutput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string descriptor;
  return in >> number >> descriptor && number == SYS_write && descriptor == "0x1";
}

// Fills the pipe behind the program's standard output to the last byte, through its /proc link,
// so that its next write finds no room at all and waits before writing anything.
void FillOutputPipe(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/1";
  const platform::UniqueFd pipe(::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(pipe.Valid()) << link;
  const char block[4096] = {};
  while (::write(pipe.Get(), block, sizeof block) > 0) {
  }
  while (::write(pipe.Get(), block, 1) > 0) {  // the room left in the last page
  }
  ASSERT_EQ(errno, EAGAIN);
}

// A reader that stopped reading, as a pager left open: the program waits in write(2) on the full
// pipe, and the signal still ends it, with status 0. The write may have written part of its text
// before the pipe filled, or find the pipe full and wait before writing anything. Were the write
// to go on waiting, Wait() would too, and the test's time-out would report it.
class CliBlockedWriteTest : public CliConnectionsTest,
                            public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(CliBlockedWriteTest, TheSignalEndsTheWatchWithStatusZero) {
  const auto [signal, fullBeforeTheWrite] = GetParam();
  if (!fullBeforeTheWrite) {
    // A first refresh larger than the pipe: 1,000 rows of the client.
    ASSERT_EQ(client_->Ask("fdlimit 2048"), "ok");
    ASSERT_EQ(server_->Ask("fdlimit 2048"), "ok");
    ASSERT_EQ(client_->Ask("connectmany 127.0.0.2 " + port_ + " 1000"), "ok");
    ASSERT_EQ(server_->Ask("acceptmany 1000"), "ok");
  }
  // --all: the client's rows are to 127.0.0.2, which the remote-only view leaves out.
  ChildProcess cli(
      {QUORVEX_CLI, "--all", "--watch", "1", "--format", "tsv", "--db", "/nonexistent/QQWry.Dat"},
      kEnvironment);
  if (fullBeforeTheWrite) FillOutputPipe(cli.Pid());
  while (!BlockedWritingOutput(cli.Pid())) {
    ASSERT_FALSE(cli.Poll().has_value()) << "the program ended on its own";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  cli.Signal(signal);
  const int status = cli.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(SignalsAndPipes, CliBlockedWriteTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == SIGINT ? "Int" : "Term") +
                                  (std::get<1>(info.param) ? "FullBeforeTheWrite"
                                                           : "FilledByTheWrite");
                         });

INSTANTIATE_TEST_SUITE_P(Signals, CliWatchTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Int" : "Term"; });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, BadOptionsExitWithTwo) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), QUORVEX_CLI);
  int status = -1;
  RunAndCapture(args, &status, kEnvironment);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

INSTANTIATE_TEST_SUITE_P(Options, CliUsageTest,
                         ::testing::Values(UsageCase{"UnknownFormat", {"--format", "xml"}},
                                           UsageCase{"ZeroSeconds", {"--watch", "0"}},
                                           UsageCase{"NotANumber", {"--watch", "soon"}},
                                           UsageCase{"TooLong", {"--watch", "86401"}},
                                           UsageCase{"MissingValue", {"--watch"}},
                                           UsageCase{"UnknownOption", {"--remote"}},
                                           UsageCase{"FlagWithValue", {"--all=yes"}},
                                           UsageCase{"UnknownColumn", {"--sort", "speed"}},
                                           UsageCase{"SortWithoutColumn", {"--sort", "-"}},
                                           UsageCase{"BytesWithValue", {"--bytes=1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliHelpTest, HelpDescribesTheOptions) {
  int status = -1;
  const std::string out = RunAndCapture({QUORVEX_CLI, "--help-connections"}, &status);
  EXPECT_EQ(status, 0);
  for (const char* option :
       {"--all", "--format", "--watch", "--db", "--sort", "--filter", "--bytes", "--resolve"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quorvex::testing
