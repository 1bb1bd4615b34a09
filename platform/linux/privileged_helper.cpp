// Starting and asking quorvex-helper. A socket pair rather than pipes, so that a helper that has
// gone away shows as a failed send (MSG_NOSIGNAL) instead of a SIGPIPE that would end the window.
#include "platform/linux/privileged_helper.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/program_folder.h"

namespace quorvex::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Generous for an owner scan of a machine with hundreds of thousands of descriptors; a helper
// that takes longer is treated as hung.
constexpr auto kAnswerTimeout = std::chrono::seconds(30);

// The capabilities the helper is expected to hold; each value is also used as a bit position in
// the 64-bit masks below.
constexpr cap_value_t kHelperCapabilities[] = {CAP_KILL, CAP_SYS_PTRACE, CAP_DAC_READ_SEARCH};

// Builds a mask with one bit, at the capability's number, for each helper capability present in
// `set` of the current process. It returns 0 when cap_get_proc fails, and cap_free releases the
// state it allocated.
std::uint64_t CapabilityMask(cap_flag_t set) {
  std::unique_ptr<_cap_struct, int (*)(void*)> caps(cap_get_proc(), &cap_free);
  std::uint64_t mask = 0;
  if (!caps) return 0;
  for (const cap_value_t cap : kHelperCapabilities) {
    cap_flag_value_t value = CAP_CLEAR;
    if (cap_get_flag(caps.get(), cap, set, &value) == 0 && value == CAP_SET) {
      mask |= std::uint64_t{1} << cap;
    }
  }
  return mask;
}

// The mask CapabilityMask yields when every helper capability is present. Start accepts a helper
// that reports any one of them, while HoldsHelperCapabilities demands all three.
constexpr std::uint64_t kAllHelperCapabilities = (std::uint64_t{1} << CAP_KILL) |
                                                 (std::uint64_t{1} << CAP_SYS_PTRACE) |
                                                 (std::uint64_t{1} << CAP_DAC_READ_SEARCH);

// Loops over short writes and signal interruptions until every byte is out. A send that returns 0
// or fails for any other reason, such as the helper having closed its end, returns false.
bool SendAll(int fd, const std::vector<std::byte>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes against one shared deadline, and each poll waits only for the time
// still left. With 100 ms remaining, poll gets 100; under 1 ms the truncated count is 0 and the
// read fails. End of stream, an error or the deadline return false and may leave the buffer partly
// filled.
bool ReceiveAll(int fd, std::byte* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Owns posix_spawn's file actions and attributes, so that every return from Start, early or not,
// destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t* Actions() noexcept { return &actions_; }
  posix_spawnattr_t* Attributes() noexcept { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

// Spawns the helper with one end of a socket pair as its stdin and stdout and an empty
// environment. It then sends an empty request as a greeting, and the answer must carry our
// protocol version and at least one helper capability. Any failure returns nullptr.
std::unique_ptr<PrivilegedHelper> PrivilegedHelper::Start(const std::string& path) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return nullptr;
  UniqueFd ours(sockets[0]);
  UniqueFd theirs(sockets[1]);

  SpawnSetup setup;
  // dup2 onto 0 and 1 clears close-on-exec there; every other descriptor of ours is
  // close-on-exec and stays behind.
  posix_spawn_file_actions_adddup2(setup.Actions(), theirs.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(setup.Actions(), theirs.Get(), STDOUT_FILENO);
  // The helper starts with default signal handling and nothing blocked, whatever this program
  // set up for itself.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(setup.Attributes(), &none);
  posix_spawnattr_setsigdefault(setup.Attributes(), &defaults);
  posix_spawnattr_setflags(setup.Attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // A modifiable copy of the path, because argv takes non-const char pointers.
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  // The helper gets no environment variables at all.
  char* envp[] = {nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv, envp) != 0) {
    return nullptr;
  }
  // Closes our copy of the helper's end. Once the helper exits, nothing else holds that end open,
  // so our reads see end of stream instead of waiting out the deadline.
  theirs.Reset();
  std::unique_ptr<PrivilegedHelper> helper(new PrivilegedHelper(pid, std::move(ours)));
  // An empty request serves as the greeting whose answer is parsed as the hello.
  const auto greeting = helper->Exchange({});
  const auto hello = greeting ? helper::ParseHelloAnswer(*greeting) : std::nullopt;
  if (!hello || hello->version != helper::kProtocolVersion ||
      (hello->capabilities & kAllHelperCapabilities) == 0) {
    return nullptr;  // the destructor ends it
  }
  helper->capabilities_ = hello->capabilities;
  return helper;
}

PrivilegedHelper::~PrivilegedHelper() {
  Stop();
}

// Closes the socket and polls for the helper's exit every 5 ms for about a second, then kills it
// and reaps it with a blocking wait. A waitpid error other than EINTR also ends the wait. Setting
// pid_ to -1 makes later calls to Stop and Exchange return at once.
void PrivilegedHelper::Stop() noexcept {
  if (pid_ <= 0) return;
  socket_.Reset();  // end of input: the helper ends after its current request
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  for (;;) {
    const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

// The mutex keeps one request and its answer together on the single socket. Transport failures and
// bad headers stop the helper for good. A non-Ok status returns nullopt but leaves the helper
// running, because its payload has already been read and the stream is still in step.
std::optional<std::vector<std::byte>> PrivilegedHelper::Exchange(const helper::Request& request) {
  const std::lock_guard lock(mutex_);
  if (pid_ <= 0) return std::nullopt;
  // One deadline covers the send, the header and the payload together.
  const auto deadline = Clock::now() + kAnswerTimeout;
  std::array<std::byte, helper::kHeaderSize> header_bytes;
  if (!SendAll(socket_.Get(), helper::EncodeRequest(request)) ||
      !ReceiveAll(socket_.Get(), header_bytes.data(), header_bytes.size(), deadline)) {
    Stop();
    return std::nullopt;
  }
  const helper::Header header = helper::DecodeHeader(header_bytes);
  // The length is checked against kMaxAnswerPayload before the payload buffer is allocated.
  if (header.version != helper::kProtocolVersion || header.length > helper::kMaxAnswerPayload) {
    Stop();  // out of step with us: nothing it says from here on can be trusted
    return std::nullopt;
  }
  std::vector<std::byte> payload(header.length);
  if (!ReceiveAll(socket_.Get(), payload.data(), payload.size(), deadline)) {
    Stop();
    return std::nullopt;
  }
  if (header.code != static_cast<std::uint8_t>(helper::Status::Ok)) return std::nullopt;
  return payload;
}

// Sends `items` in requests of at most `bound` items, placed in the Request member that `field`
// points to, and joins the parsed answers in order. For example, 2500 items with a bound of 1000
// go as 1000, 1000 and 500. If any batch fails, the whole result is nullopt. Empty input sends
// nothing and returns an empty vector.
template <typename Item, typename AnswerItem>
std::optional<std::vector<AnswerItem>> PrivilegedHelper::InBatches(
    helper::Verb verb, const std::vector<Item>& items, std::size_t bound,
    std::vector<Item> helper::Request::*field,
    std::optional<std::vector<AnswerItem>> (*parse)(std::span<const std::byte>)) {
  std::vector<AnswerItem> all;
  for (std::size_t first = 0; first < items.size(); first += bound) {
    const std::size_t last = std::min(items.size(), first + bound);
    helper::Request request;
    request.verb = verb;
    request.*field = std::vector<Item>(items.begin() + static_cast<std::ptrdiff_t>(first),
                                       items.begin() + static_cast<std::ptrdiff_t>(last));
    const auto payload = Exchange(request);
    auto part = payload ? parse(*payload) : std::nullopt;
    if (!part) return std::nullopt;
    all.insert(all.end(), std::make_move_iterator(part->begin()),
               std::make_move_iterator(part->end()));
  }
  return all;
}

std::optional<std::vector<helper::OwnerAnswer>> PrivilegedHelper::Owners(
    const std::vector<std::uint64_t>& inodes) {
  return InBatches(helper::Verb::Owners, inodes, helper::kMaxInodes, &helper::Request::inodes,
                   &helper::ParseOwnersAnswer);
}

std::optional<std::vector<helper::ProcessAnswer>> PrivilegedHelper::Processes(
    const std::vector<std::uint32_t>& pids) {
  return InBatches(helper::Verb::Processes, pids, helper::kMaxPids, &helper::Request::pids,
                   &helper::ParseProcessesAnswer);
}

std::optional<std::vector<helper::EndAnswer>> PrivilegedHelper::EndListed(
    const std::vector<helper::ListedProcess>& processes) {
  return InBatches(helper::Verb::EndListed, processes, helper::kMaxPids, &helper::Request::listed,
                   &helper::ParseEndAnswer);
}

// A name needs no batching, so it goes as a single request.
std::optional<std::vector<helper::EndAnswer>> PrivilegedHelper::EndByName(std::string_view name) {
  helper::Request request;
  request.verb = helper::Verb::EndByName;
  request.name = std::string(name);
  const auto payload = Exchange(request);
  return payload ? helper::ParseEndAnswer(*payload) : std::nullopt;
}

// True only when all three helper capabilities are in this process's effective set.
bool HoldsHelperCapabilities() {
  return CapabilityMask(CAP_EFFECTIVE) == kAllHelperCapabilities;
}

// Starts the helper once, on first use, under the thread-safe initialisation of a function-local
// static. The result is null when this process already holds every capability itself, when there
// is no program folder, when the helper is not executable, or when its start fails. A null result
// is never retried. After a Stop the pointer stays non-null, but its exchanges return nullopt.
PrivilegedHelper* TheHelper() {
  static const std::unique_ptr<PrivilegedHelper> helper =
      []() -> std::unique_ptr<PrivilegedHelper> {
    if (HoldsHelperCapabilities()) return nullptr;
    const std::string folder = ProgramFolder();
    if (folder.empty()) return nullptr;
    const std::string path = folder + helper::kHelperFileName;
    if (::access(path.c_str(), X_OK) != 0) return nullptr;
    return PrivilegedHelper::Start(path);
  }();
  return helper.get();
}

}  // namespace quorvex::platform
