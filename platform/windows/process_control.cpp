// Ending a process through a handle. The handle pins the process it was opened on; its creation
// time must equal the listed start time, so the pinned process is the listed one and not a later
// one that took over the identifier. Processes end with exit code 0.
#include <windows.h>

#include "platform/process_control.h"
#include "platform/windows/process_times.h"
#include "platform/windows/unique_handle.h"

namespace quorvex::platform {
namespace {

EndResult FromError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return EndResult::NoPermission;
    case ERROR_INVALID_PARAMETER:  // no process has that identifier
      return EndResult::Gone;
    default:
      return EndResult::Failed;
  }
}

}  // namespace

EndResult EndProcess(std::uint32_t pid, std::uint64_t start_time) {
  const UniqueHandle process(::OpenProcess(
      PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process.Valid()) return FromError(::GetLastError());
  if (ProcessStartTime(process.Get()) != start_time) return EndResult::Gone;
  // A process that has ended keeps its identifier while someone holds a handle to it; it is gone
  // all the same (Wine would even accept a request to end it).
  if (::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) return EndResult::Gone;
  if (!::TerminateProcess(process.Get(), 0)) {
    const DWORD error = ::GetLastError();
    // A process that is already ending refuses with access denied; it is gone all the same.
    DWORD code = 0;
    if (::GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE) return EndResult::Gone;
    return FromError(error);
  }
  return EndResult::Ended;
}

}  // namespace quorvex::platform
