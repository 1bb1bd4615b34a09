// A terminal is what isatty(3) says is one.
#include <unistd.h>

#include "platform/terminal.h"

namespace quorvex::platform {

bool IsTerminal(StandardStream stream) noexcept {
  return ::isatty(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO) != 0;
}

}  // namespace quorvex::platform
