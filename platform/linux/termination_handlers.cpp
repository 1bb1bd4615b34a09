// Installing and restoring the handlers with sigaction(2).
#include "platform/linux/termination_handlers.h"

namespace quorvex::platform {

TerminationHandlers::TerminationHandlers(void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    // A signal whose current action cannot be read, or that its starter ignores, is left
    // untouched, and its installed_ flag stays false.
    if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 ||
        previous_[i].sa_handler == SIG_IGN) {
      continue;
    }
    // Only a successful install marks the slot, so the destructor restores previous_ just for the
    // signals this constructor actually replaced.
    installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

TerminationHandlers::~TerminationHandlers() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
}

}  // namespace quorvex::platform
