// Requests to end a program that writes to standard output until it is asked to stop
// (quorvex-cli --watch): SIGINT and SIGTERM on POSIX systems, Ctrl+C, Ctrl+Break and closing the
// console on Windows. The first request ends the work at its next step and the program ends
// normally (status 0); a second one ends it at once. A request also ends a write that waits on a
// reader who stopped reading (a pager left open after Ctrl+C).
#pragma once

#include <memory>
#include <string_view>

namespace quorvex::platform {

class TerminationRequests {
 public:
  // Installs the handlers; one object at a time.
  TerminationRequests();
  // Puts the previous handling back.
  ~TerminationRequests();
  TerminationRequests(const TerminationRequests&) = delete;
  TerminationRequests& operator=(const TerminationRequests&) = delete;

  bool Requested() const noexcept;
  // Writes all of `text` to standard output; false when a request came before or during it.
  // After a request nothing more reaches standard output.
  bool Write(std::string_view text) const;
  // Waits `seconds`; false as soon as a request comes.
  bool Sleep(int seconds) const;

 private:
  struct Handlers;
  std::unique_ptr<Handlers> handlers_;
};

}  // namespace quorvex::platform
