// The running process's identifier.
#include <windows.h>

#include "platform/current_process.h"

namespace quorvex::platform {

std::uint32_t GetCurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

}  // namespace quorvex::platform
