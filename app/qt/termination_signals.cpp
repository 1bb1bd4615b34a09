// Termination signals through a self-pipe: the handler only writes a byte (write(2) is
// async-signal-safe); a QSocketNotifier on the read end turns it into Requested() on the event
// loop, where the window can be closed safely.
#include "app/qt/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/linux/termination_handlers.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::app {

namespace {

// The write end, for the handler: a signal handler can reach no object, only a global.
std::atomic<int> gWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full pipe already holds a request; the byte may be dropped.
  [[maybe_unused]] const ssize_t written = ::write(gWriteEnd.load(), &byte, 1);
  errno = savedErrno;
}

}  // namespace

struct TTerminationSignals::TSystemSide {
  platform::UniqueFd readEnd;
  platform::UniqueFd writeEnd;
  std::unique_ptr<platform::TerminationHandlers> handlers;
};

TTerminationSignals::TTerminationSignals(QObject* parent)
    : QObject(parent), system_(std::make_unique<TSystemSide>()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the default actions stay
  system_->readEnd = platform::UniqueFd(fds[0]);
  system_->writeEnd = platform::UniqueFd(fds[1]);
  gWriteEnd.store(system_->writeEnd.Get());
  notifier_ = new QSocketNotifier(system_->readEnd.Get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::Drain);
  system_->handlers = std::make_unique<platform::TerminationHandlers>(&OnTerminationSignal);
}

TTerminationSignals::~TTerminationSignals() {
  system_->handlers.reset();
  gWriteEnd.store(-1);
  delete notifier_;  // before its descriptor closes
}

void TTerminationSignals::Drain() {
  char bytes[16];
  bool requested = false;
  while (::read(system_->readEnd.Get(), bytes, sizeof bytes) > 0) requested = true;
  if (requested) emit Requested();
}

}  // namespace quorvex::app
