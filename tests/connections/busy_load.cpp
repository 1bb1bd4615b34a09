// A busy machine's connection load on loopback, for scripts/busy-machine.sh: holder processes keep
// established connections open, and one more process opens and closes connections at a steady
// rate. Everything runs on 127.0.0.0/8 and stays on this machine.
//   quorvex_busy_load CONNECTIONS HOLDERS PER_SECOND
// Prints "ready" once every held connection is established, then runs until its standard input
// closes. It leads a process group of its own, and its processes end with it (PR_SET_PDEATHSIG),
// so ending it, or the group, ends all of it. On its way out it prints to standard error how many
// connections the churn opened and closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace {

using quorvex::platform::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr long kMaxConnections = 200000;
constexpr long kMaxHolders = 64;
constexpr long kMaxPerSecond = 100000;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "quorvex_busy_load: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

long Number(const char* text, long low, long high, const char* name) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
    std::fprintf(stderr, "quorvex_busy_load: %s must be %ld to %ld\n", name, low, high);
    std::exit(2);
  }
  return value;
}

sockaddr_in Address(const std::string& dotted, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) != 1) Fail("address " + dotted);
  return address;
}

// A listener on `dotted`, any port; `where` receives its address.
UniqueFd Listen(const std::string& dotted, sockaddr_in& where) {
  where = Address(dotted, 0);
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  socklen_t length = sizeof where;
  if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      ::listen(fd.Get(), 1024) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    Fail("listen on " + dotted);
  }
  return fd;
}

// One connection from `source` to the listener at `where`, and its accepted end. The source port
// is chosen at connect time (IP_BIND_ADDRESS_NO_PORT), so each source address has the whole
// ephemeral range towards each listener.
std::pair<UniqueFd, UniqueFd> Connect(const UniqueFd& listener, const sockaddr_in& where,
                                      const sockaddr_in& source) {
  UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  if (!client.Valid() ||
      ::setsockopt(client.Get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on) != 0 ||
      ::bind(client.Get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(client.Get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    Fail("connect");
  }
  UniqueFd server(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!server.Valid()) Fail("accept");
  return {std::move(client), std::move(server)};
}

// Enough descriptors for `wanted`: the soft limit up to the hard one, and the hard one too when
// the user may raise it (root). Only this program's processes get the higher limit.
void RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) Fail("getrlimit");
  if (limit.rlim_cur >= wanted) return;
  if (limit.rlim_max < wanted) {
    rlimit raised{wanted, wanted};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
  }
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < wanted) {
    errno = EMFILE;
    Fail("descriptor limit " + std::to_string(limit.rlim_max) + " is below " +
         std::to_string(wanted));
  }
}

// In a child: ends with its parent, also if the parent ended before this was armed.
void EndWithParent(pid_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail("prctl");
  if (::getppid() != parent) std::_Exit(0);
}

// Holder `index`: `count` connections from 127.1.<index>.1 to 127.2.<index>.1, held until the
// process is ended. Writes one byte to `ready` once all are established.
[[noreturn]] void Hold(long index, long count, int ready) {
  RaiseDescriptorLimit(static_cast<rlim_t>(2 * count + 64));
  const std::string tag = std::to_string(index);
  sockaddr_in where{};
  const UniqueFd listener = Listen("127.2." + tag + ".1", where);
  const sockaddr_in source = Address("127.1." + tag + ".1", 0);
  std::vector<std::pair<UniqueFd, UniqueFd>> held;
  held.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) held.push_back(Connect(listener, where, source));
  const char byte = 1;
  if (::write(ready, &byte, 1) != 1) Fail("ready");
  for (;;) ::pause();
}

// `perSecond` connections opened and as many closed each second, each held for about a second.
// The clients close first, so every closed connection also leaves a TIME-WAIT socket for a
// minute, as on a machine with many short connections. Sixteen source addresses keep the
// ephemeral ports from running out under those TIME-WAIT sockets.
[[noreturn]] void Churn(long perSecond, int report) {
  RaiseDescriptorLimit(static_cast<rlim_t>(4 * perSecond + 64));
  sockaddr_in where{};
  const UniqueFd listener = Listen("127.3.0.1", where);
  std::deque<std::pair<UniqueFd, UniqueFd>> open;
  unsigned long opened = 0;
  constexpr auto kTick = std::chrono::milliseconds(10);
  const long perTick = std::max(1L, perSecond / 100);
  auto next = Clock::now();
  for (;;) {
    for (long i = 0; i < perTick; ++i, ++opened) {
      const sockaddr_in source = Address("127.3.1." + std::to_string(opened % 16 + 1), 0);
      open.push_back(Connect(listener, where, source));
    }
    while (static_cast<long>(open.size()) > perSecond) {
      open.front().first.Reset();  // the client's end first
      open.pop_front();
    }
    // The count so far, for the parent's closing report; when the pipe is full it waits a tick.
    [[maybe_unused]] const ssize_t n = ::write(report, &opened, sizeof opened);
    next += kTick;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quorvex_busy_load CONNECTIONS HOLDERS PER_SECOND\n");
    return 2;
  }
  const long connections = Number(argv[1], 1, kMaxConnections, "CONNECTIONS");
  const long holders = Number(argv[2], 1, kMaxHolders, "HOLDERS");
  const long perSecond = Number(argv[3], 1, kMaxPerSecond, "PER_SECOND");
  if (::setpgid(0, 0) != 0 && errno != EPERM) Fail("setpgid");  // EPERM: already a leader

  int readyPipe[2], reportPipe[2];
  if (::pipe2(readyPipe, O_CLOEXEC) != 0 || ::pipe2(reportPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    Fail("pipe");
  }
  const UniqueFd readyRead(readyPipe[0]), reportRead(reportPipe[0]);
  UniqueFd readyWrite(readyPipe[1]), reportWrite(reportPipe[1]);
  const pid_t self = ::getpid();
  std::vector<pid_t> children;
  for (long i = 0; i < holders; ++i) {
    const long count = connections / holders + (i < connections % holders ? 1 : 0);
    const pid_t child = ::fork();
    if (child < 0) Fail("fork");
    if (child == 0) {
      EndWithParent(self);
      Hold(i, count, readyWrite.Get());
    }
    children.push_back(child);
  }
  readyWrite.Reset();
  for (long i = 0; i < holders; ++i) {
    char byte;
    if (::read(readyRead.Get(), &byte, 1) != 1) {
      std::fprintf(stderr, "quorvex_busy_load: a holder failed\n");
      ::kill(0, SIGKILL);
    }
  }
  const auto churnStart = Clock::now();
  const pid_t churn = ::fork();
  if (churn < 0) Fail("fork");
  if (churn == 0) {
    EndWithParent(self);
    Churn(perSecond, reportWrite.Get());
  }
  reportWrite.Reset();
  std::printf("ready %ld connections in %ld processes, %ld opened and closed a second\n",
              connections, holders, perSecond);
  std::fflush(stdout);

  // Until standard input closes or the churn ends.
  unsigned long opened = 0;
  for (;;) {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {reportRead.Get(), POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) break;
    if (watched[1].revents != 0) {
      unsigned long count = 0;
      while (::read(reportRead.Get(), &count, sizeof count) == sizeof count) opened = count;
      if ((watched[1].revents & POLLHUP) != 0) break;
    }
    if (watched[0].revents != 0) {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - churnStart).count();
  std::fprintf(stderr,
               "quorvex_busy_load: churn opened and closed %lu connections in %.0f s (%.0f/s)\n",
               opened, seconds, seconds > 0 ? static_cast<double>(opened) / seconds : 0.0);
  children.push_back(churn);
  for (const pid_t child : children) ::kill(child, SIGKILL);
  for (const pid_t child : children) ::waitpid(child, nullptr, 0);
  return 0;
}
