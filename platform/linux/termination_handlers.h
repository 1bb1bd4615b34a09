// SIGTERM and SIGINT handled by one function of the program's while the owner lives, so that a
// request to end the program (logout, `kill`, Ctrl+C in a terminal) ends it through its normal
// path. SA_RESTART keeps the program's reads free of EINTR; SA_RESETHAND lets a second signal
// take the default action and end a program that did not get to its end in time at once. A
// signal that our starter set to be ignored (nohup, a background job) stays ignored.
#pragma once

#include <signal.h>

#include <cstddef>
#include <iterator>

namespace quorvex::platform {

class TerminationHandlers {
 public:
  // `handler` runs in signal context: only async-signal-safe calls and lock-free atomics.
  explicit TerminationHandlers(void (*handler)(int)) noexcept;
  // Puts the previous actions back.
  ~TerminationHandlers();
  TerminationHandlers(const TerminationHandlers&) = delete;
  TerminationHandlers& operator=(const TerminationHandlers&) = delete;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT};
  struct sigaction previous_[std::size(kSignals)] = {};
  bool installed_[std::size(kSignals)] = {};
};

}  // namespace quorvex::platform
