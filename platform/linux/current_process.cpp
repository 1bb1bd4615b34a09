// The running process's PID.
#include <unistd.h>

#include "platform/current_process.h"

namespace quorvex::platform {

std::uint32_t GetCurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace quorvex::platform
