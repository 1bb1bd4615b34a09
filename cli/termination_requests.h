// SIGINT and SIGTERM for quorvex-cli --watch: the first one ends the watch at its next step and
// the program ends normally (status 0); a second one ends it at once. A request also ends a write
// that waits on a reader who stopped reading (a pager left open after Ctrl-C).
#pragma once

#include <optional>
#include <string_view>

#include "platform/linux/termination_handlers.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::cli {

class TerminationRequests {
 public:
  // Installs the handlers (platform/linux/termination_handlers.h).
  TerminationRequests();
  // Puts the previous actions back.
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
  platform::UniqueFd devNull_;
  std::optional<platform::TerminationHandlers> handlers_;
};

}  // namespace quorvex::cli
