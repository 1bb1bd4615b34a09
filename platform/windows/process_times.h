// The start time of a process, which tells apart two processes that held the same identifier one
// after the other.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quorvex::platform {

// The creation time of the process behind `process` (a handle with at least
// PROCESS_QUERY_LIMITED_INFORMATION), in 100-nanosecond units; 0 when the system does not tell.
inline std::uint64_t ProcessStartTime(HANDLE process) noexcept {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return std::uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime;
}

}  // namespace quorvex::platform
