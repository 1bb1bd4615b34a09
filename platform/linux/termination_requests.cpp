// The handler sets a flag and points standard output at /dev/null. That second step is what ends
// a write blocked on a full pipe: the kernel interrupts the blocked write(2) for the handler and,
// under SA_RESTART, either returns the bytes already written or restarts the call, which now
// finds /dev/null behind descriptor 1 and completes at once. A write that was about to start
// when the signal came completes the same way, so there is no window in which a request is
// missed. SA_RESTART also keeps the reads of a refresh (netlink, /proc, the echo request) free of
// EINTR.
#include "platform/termination_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>

#include "platform/linux/termination_handlers.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::platform {
namespace {

// A signal handler reaches no object, only globals.
volatile std::sig_atomic_t gRequested = 0;
std::atomic<int> gDevNull{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int) {
  const int savedErrno = errno;
  gRequested = 1;
  const int devNull = gDevNull.load();
  if (devNull >= 0) ::dup2(devNull, STDOUT_FILENO);
  errno = savedErrno;
}

}  // namespace

struct TerminationRequests::Handlers {
  UniqueFd devNull{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
  std::optional<TerminationHandlers> signals;
};

TerminationRequests::TerminationRequests() : handlers_(std::make_unique<Handlers>()) {
  gDevNull.store(handlers_->devNull.Get());
  handlers_->signals.emplace(&OnTerminationSignal);
}

TerminationRequests::~TerminationRequests() {
  handlers_->signals.reset();
  gDevNull.store(-1);
}

bool TerminationRequests::Requested() const noexcept {
  return gRequested != 0;
}

bool TerminationRequests::Write(std::string_view text) const {
  while (!text.empty() && !Requested()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nobody can take the output; the watch goes on as before
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return !Requested();
}

}  // namespace quorvex::platform
