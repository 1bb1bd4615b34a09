// Raw conversations with the helper for the tests.
#include "tests/helper/helper_session.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// Passed to posix_spawn, so the helper inherits this process's environment unchanged.
extern char** environ;

namespace quorvex::testing {
namespace {

// Loops until exactly `size` bytes have arrived. It returns false on error, on the peer closing
// (recv returns 0) or after 20 s without data, so callers never see a partial read as success.
bool ReceiveAll(int fd, std::byte* data, std::size_t size) {
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 20000);  // a guard against a hung helper, not a measure
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Keeps one end of a socket pair and gives the other to the helper as both stdin and stdout. Both
// ends are close-on-exec, and the copies made by dup2 onto 0 and 1 are not, so the helper holds
// the socket only as those two descriptors. `theirs` is closed here when the constructor returns,
// so closing `socket_` later ends the helper's input.
HelperSession::HelperSession(const std::vector<std::string>& argv) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  socket_ = platform::UniqueFd(sockets[0]);
  platform::UniqueFd theirs(sockets[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, theirs.Get(), STDOUT_FILENO);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const int rc =
      ::posix_spawn(&pid_, args.at(0).c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

// Used when Finish was not called: it kills and reaps the helper so that no process outlives the
// test. Finish sets pid_ to -1 to skip this.
HelperSession::~HelperSession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// MSG_NOSIGNAL turns a helper that has gone away into an error and an exception instead of a
// SIGPIPE that would end the test.
void HelperSession::Send(const std::vector<std::byte>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(socket_.Get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the helper stopped reading");
    done += static_cast<std::size_t>(n);
  }
}

// Reads the fixed-size header, then exactly the length it declares. A length above
// kMaxAnswerPayload is refused before any memory is allocated for it.
std::optional<HelperAnswer> HelperSession::Receive() {
  std::array<std::byte, helper::kHeaderSize> header_bytes;
  if (!ReceiveAll(socket_.Get(), header_bytes.data(), header_bytes.size())) return std::nullopt;
  const helper::Header header = helper::DecodeHeader(header_bytes);
  if (header.length > helper::kMaxAnswerPayload) return std::nullopt;
  HelperAnswer answer;
  answer.status = static_cast<helper::Status>(header.code);
  answer.payload.resize(header.length);
  if (!ReceiveAll(socket_.Get(), answer.payload.data(), answer.payload.size())) {
    return std::nullopt;
  }
  return answer;
}

std::optional<HelperAnswer> HelperSession::Ask(const helper::Request& request) {
  Send(helper::EncodeRequest(request));
  return Receive();
}

// Closing the socket ends the helper's input, then the helper is waited for; waitpid is retried on
// EINTR.
int HelperSession::Finish() {
  socket_.Reset();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

// Writes the header fields exactly as given, without checking that `length` matches the payload.
// This lets tests send headers that lie.
std::vector<std::byte> RawMessage(std::uint8_t version, std::uint8_t code, std::uint16_t reserved,
                                  std::uint32_t length, const std::vector<std::byte>& payload) {
  const auto header = helper::EncodeHeader({version, code, reserved, length});
  std::vector<std::byte> message(header.begin(), header.end());
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

}  // namespace quorvex::testing
