// quorvex-helper's protocol, spoken to the real helper program with this test's own rights:
// hostile requests each get their error and leave the helper serving; the verbs answer about
// this test's own socket and processes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

#include "helper/helper_protocol.h"
#include "platform/linux/procfs.h"
#include "platform/linux/unique_fd.h"
#include "tests/helper/helper_session.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

namespace quorvex::helper {
namespace {

namespace fs = std::filesystem;
using testing::HelperSession;
using testing::RawMessage;

// Copies the characters as raw bytes. The string_view's size is kept, so an embedded NUL stays in
// (as in the "sl\0eep" case).
std::vector<std::byte> Bytes(std::string_view text) {
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return {data, data + text.size()};
}

// Builds a payload whose 4-byte count can disagree with what follows: the count, then `item_bytes`
// zero bytes. For example, Counted(3, 16) is 20 bytes long but claims three items, and Counted(n,
// 0) is the count alone.
std::vector<std::byte> Counted(std::uint32_t count, std::size_t item_bytes) {
  PayloadWriter out;
  out.U32(count);
  out.Bytes().resize(out.Bytes().size() + item_bytes);
  return out.Bytes();
}

// Gives a payload a well-formed header: the current version, zero reserved bytes and a length
// equal to the payload's size. A case built with it differs from a valid request only in its verb
// or payload.
std::vector<std::byte> Message(Verb verb, const std::vector<std::byte>& payload) {
  return RawMessage(kProtocolVersion, static_cast<std::uint8_t>(verb), 0,
                    static_cast<std::uint32_t>(payload.size()), payload);
}

// Sends an empty Hello (a default Request) and expects an Ok answer that parses with the current
// version. Run after each hostile message, it shows that the helper kept running and still reads
// the stream from a message boundary.
void ExpectStillServing(HelperSession& session, const std::string& after) {
  const auto hello = session.Ask(Request{});
  ASSERT_TRUE(hello.has_value()) << "no answer to Hello after " << after;
  EXPECT_EQ(hello->status, Status::Ok) << after;
  const auto parsed = ParseHelloAnswer(hello->payload);
  ASSERT_TRUE(parsed.has_value()) << after;
  EXPECT_EQ(parsed->version, kProtocolVersion) << after;
}

// All cases run in order on one session. If the helper misjudged where a bad message ends, the
// Hello that follows it would get no proper answer, so each case also checks the framing.
TEST(HelperProtocol, MalformedRequestsGetTheirErrorAndTheHelperKeepsServing) {
  struct Case {
    const char* what;
    std::vector<std::byte> message;
    Status expected;
  };
  // This name is far longer than the helper accepts; together with the NUL and empty cases, it
  // tests the name rules of EndByName.
  const std::string long_name(10000, 'a');
  // The reserved-bytes, version and verb cases use RawMessage so the header itself can be wrong.
  // The others use Message, which keeps the header honest and makes only the payload lie about its
  // count.
  const std::vector<Case> cases = {
      {"payload too short for its count", Message(Verb::Owners, {std::byte{1}, std::byte{0}}),
       Status::Malformed},
      {"count larger than the items sent", Message(Verb::Owners, Counted(3, 16)),
       Status::Malformed},
      {"items beyond the count", Message(Verb::Processes, Counted(1, 8)), Status::Malformed},
      {"a pid list cut inside an item", Message(Verb::EndListed, Counted(1, 11)),
       Status::Malformed},
      {"Hello with a payload", Message(Verb::Hello, {std::byte{0}}), Status::Malformed},
      {"reserved bytes set", RawMessage(kProtocolVersion, 0, 1, 0, {}), Status::Malformed},
      {"unknown version 2", RawMessage(2, 0, 0, 0, {}), Status::BadVersion},
      {"unknown version 0 with a payload", RawMessage(0, 1, 0, 3, Bytes("abc")),
       Status::BadVersion},
      {"unknown verb 5", RawMessage(kProtocolVersion, 5, 0, 0, {}), Status::UnknownVerb},
      {"unknown verb 255 with a payload", RawMessage(kProtocolVersion, 255, 0, 2, Bytes("xy")),
       Status::UnknownVerb},
      {"inode count past the bound", Message(Verb::Owners, Counted(kMaxInodes + 1, 0)),
       Status::TooMany},
      {"pid count past the bound", Message(Verb::Processes, Counted(kMaxPids + 1, 0)),
       Status::TooMany},
      {"end count past the bound", Message(Verb::EndListed, Counted(0xffffffffu, 0)),
       Status::TooMany},
      {"a name with NUL", Message(Verb::EndByName, Bytes(std::string_view("sl\0eep", 6))),
       Status::BadName},
      {"a name of 10,000 bytes", Message(Verb::EndByName, Bytes(long_name)), Status::BadName},
      {"an empty name", Message(Verb::EndByName, {}), Status::BadName},
      // Skipped by its length without being kept: the next request is read from the right place.
      {"oversized", Message(Verb::Owners, std::vector<std::byte>(kMaxRequestPayload + 1)),
       Status::TooLarge},
  };
  // Runs the helper with this test's own rights and environment. Its stdin and stdout are the
  // session's socket.
  HelperSession session({QUORVEX_HELPER});
  for (const Case& c : cases) {
    // Each error must come as exactly one answer that carries the expected status and an empty
    // payload.
    session.Send(c.message);
    const auto answer = session.Receive();
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_EQ(answer->status, c.expected) << c.what;
    EXPECT_TRUE(answer->payload.empty()) << c.what;
    ExpectStillServing(session, c.what);
  }
  // Ends, cleanly, when its input ends.
  const int status = session.Finish();
  // Finish closes the socket. The helper must see end of input and exit with status 0 rather than
  // fail or hang.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The program reads the helper's answers with the same care: a damaged answer is refused whole,
// never read past its end.
TEST(HelperProtocol, DamagedAnswersAreRefused) {
  // Builds a Processes answer with `count`, then one item: the fixed fields 42 and 7, a
  // name-length field set to `name_length`, the bytes of `name`, then the path. Only the count and
  // the name's declared length vary between cases.
  const auto processes = [](std::uint32_t count, std::uint32_t name_length, std::string_view name) {
    PayloadWriter out;
    out.U32(count);
    out.U32(42);
    out.U64(7);
    out.U32(name_length);
    for (const char c : name) out.U8(static_cast<std::uint8_t>(c));
    out.Text("/bin/x");
    return out.Bytes();
  };
  // This valid baseline shows that each refusal below comes from the one field that changed.
  EXPECT_TRUE(ParseProcessesAnswer(processes(1, 1, "x")).has_value());
  EXPECT_FALSE(ParseProcessesAnswer(processes(2, 1, "x")).has_value());  // one item missing
  // The declared name length runs far past the bytes present, so the parser must refuse the answer
  // rather than read beyond it.
  EXPECT_FALSE(ParseProcessesAnswer(processes(1, 0xffffffff, "x")).has_value());
  EXPECT_FALSE(ParseProcessesAnswer(processes(kMaxPids + 1, 1, "x")).has_value());
  // A complete answer followed by one extra byte is refused whole, not parsed up to its apparent
  // end.
  auto trailing = processes(1, 1, "x");
  trailing.push_back(std::byte{0});
  EXPECT_FALSE(ParseProcessesAnswer(trailing).has_value());

  // Count two, but only one 12-byte item (a U64 and a U32) follows.
  PayloadWriter owners;
  owners.U32(2);
  owners.U64(1);
  owners.U32(1);
  EXPECT_FALSE(ParseOwnersAnswer(owners.Bytes()).has_value());  // counts two, holds one

  PayloadWriter ends;
  ends.U32(1);
  ends.U32(5);
  ends.U8(9);  // no such outcome
  EXPECT_FALSE(ParseEndAnswer(ends.Bytes()).has_value());
  // Counted(1, 0) is four bytes, shorter than a Hello answer.
  EXPECT_FALSE(ParseHelloAnswer(Counted(1, 0)).has_value());  // too short
}

TEST(HelperProtocol, TakesNoArguments) {
  int status = 0;
  // Any argument at all makes the helper exit with status 2.
  testing::RunAndCapture({QUORVEX_HELPER, "--anything"}, &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The socket's inode number, which the Owners verb looks up.
std::uint64_t SocketInode(int fd) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  return info.st_ino;
}

TEST(HelperProtocol, OwnersAndProcessesAnswerForThisTestsOwnSocketAndProcess) {
  // The zeroed address has port 0, so the kernel picks a free loopback port. A listening socket is
  // enough, since ownership is found by inode.
  platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.Get(), 1), 0);
  const std::uint64_t inode = SocketInode(listener.Get());
  const auto self = static_cast<std::uint32_t>(::getpid());

  HelperSession session({QUORVEX_HELPER});
  Request owners;
  owners.verb = Verb::Owners;
  owners.inodes = {inode, 0};  // 0 is no socket's inode
  const auto owners_answer = session.Ask(owners);
  ASSERT_TRUE(owners_answer.has_value());
  ASSERT_EQ(owners_answer->status, Status::Ok);
  const auto found = ParseOwnersAnswer(owners_answer->payload);
  ASSERT_TRUE(found.has_value());
  // The 0 inode is left out of the answer rather than answered as having no owner.
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().inode, inode);
  EXPECT_EQ(found->front().pid, self);

  Request processes;
  processes.verb = Verb::Processes;
  processes.pids = {0, self};  // PID 0 is no process: left out
  const auto processes_answer = session.Ask(processes);
  ASSERT_TRUE(processes_answer.has_value());
  ASSERT_EQ(processes_answer->status, Status::Ok);
  const auto listed = ParseProcessesAnswer(processes_answer->payload);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(listed->front().pid, self);
  EXPECT_EQ(listed->front().image_name, exe.filename().string());
  EXPECT_EQ(listed->front().image_path, exe.string());
  // The start time must match what procfs reports, because EndListed pairs each PID with this
  // value.
  EXPECT_EQ(listed->front().start_time, platform::ProcessStartTimeIn("/proc", self));
}

bool KilledBySigkill(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Two copies of one program run under a name unique to this run. By the time EndByName is asked,
// listed_child has been ended and reaped, so only named_child matches and one outcome is expected.
TEST(HelperProtocol, EndsListedProcessesOnlyWhileTheyAreTheListedOnesAndEndsByName) {
  testing::TempFolder folder;
  const std::string name = "qvx-end-" + std::to_string(::getpid());
  const fs::path program = folder.Path() / name;
  testing::CopyProgram(QUORVEX_CONN_PEER, program);
  testing::ChildProcess listed_child({program.string()});
  testing::ChildProcess named_child({program.string()});
  const auto pid = static_cast<std::uint32_t>(listed_child.Pid());
  const auto start = platform::ProcessStartTimeIn("/proc", pid);
  ASSERT_TRUE(start.has_value());

  HelperSession session({QUORVEX_HELPER});
  Request end;
  end.verb = Verb::EndListed;
  // Another start time stands for a newcomer on a reused PID: it must be left alone.
  end.listed = {{pid, *start + 1}};
  auto answer = session.Ask(end);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->status, Status::Ok);
  auto outcomes = ParseEndAnswer(answer->payload);
  ASSERT_TRUE(outcomes.has_value());
  ASSERT_EQ(outcomes->size(), 1u);
  // A wrong start time must give an outcome other than Ended, and the child must still be running.
  EXPECT_NE(outcomes->front().outcome, EndOutcome::Ended);
  EXPECT_FALSE(listed_child.Poll().has_value());

  end.listed = {{pid, *start}};
  answer = session.Ask(end);
  ASSERT_TRUE(answer.has_value());
  outcomes = ParseEndAnswer(answer->payload);
  ASSERT_TRUE(outcomes.has_value());
  ASSERT_EQ(outcomes->size(), 1u);
  EXPECT_EQ(outcomes->front().pid, pid);
  EXPECT_EQ(outcomes->front().outcome, EndOutcome::Ended);
  // Wait reaps the child; it must have died by SIGKILL.
  EXPECT_TRUE(KilledBySigkill(listed_child.Wait()));

  Request by_name;
  by_name.verb = Verb::EndByName;
  by_name.name = name;
  answer = session.Ask(by_name);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->status, Status::Ok);
  outcomes = ParseEndAnswer(answer->payload);
  ASSERT_TRUE(outcomes.has_value());
  ASSERT_EQ(outcomes->size(), 1u);
  EXPECT_EQ(outcomes->front().pid, static_cast<std::uint32_t>(named_child.Pid()));
  EXPECT_EQ(outcomes->front().outcome, EndOutcome::Ended);
  EXPECT_TRUE(KilledBySigkill(named_child.Wait()));
}

}  // namespace
}  // namespace quorvex::helper
