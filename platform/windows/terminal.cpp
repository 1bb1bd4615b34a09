// A terminal is a console: only a console handle has a console mode.
#include <windows.h>

#include "platform/terminal.h"

namespace quorvex::platform {

bool IsTerminal(StandardStream stream) noexcept {
  const HANDLE handle =
      ::GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace quorvex::platform
