// Ending a process through a pidfd (pidfd_open(2), pidfd_send_signal(2)).
//
// A PID alone can be reused between the process list and the signal. The pidfd pins the
// process that holds the PID when it is opened; the start time read after that must equal the
// listed one, so the pinned process is the listed one. If the pinned process was reaped and its
// PID reused before the start time was read, the time read belongs to the newcomer but the signal
// goes to the pinned, reaped process and fails with ESRCH: nothing is hit. If the signal is
// accepted, the pinned process was alive throughout the read, so the time read was its own.
// What is left is a newcomer started in the same clock tick (1/100 s) as the listed process on a
// PID that went round the whole PID space in between.
// An ended process reports death by SIGKILL to its parent, not an exit code.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/linux/procfs.h"
#include "platform/linux/unique_fd.h"
#include "platform/process_control.h"

namespace quorvex::platform {
namespace {

// Straight system calls: glibc 2.36's <sys/pidfd.h> declares these without C linkage for C++.
int PidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

EndResult FromErrno(int error) {
  switch (error) {
    case ESRCH:
      return EndResult::Gone;
    case EPERM:
    case EACCES:
      return EndResult::NoPermission;
    default:
      return EndResult::Failed;
  }
}

EndResult PidfdSendSignal(int pidfd, int signal) {
  if (::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0) return EndResult::Ended;
  return FromErrno(errno);
}

}  // namespace

EndResult EndProcess(std::uint32_t pid, std::uint64_t start_time) {
  if (pid == 0) return EndResult::Failed;
  const int fd = PidfdOpen(static_cast<pid_t>(pid));
  const int open_error = errno;
  UniqueFd process(fd);
  if (!process.Valid()) return FromErrno(open_error);
  const auto current_start = ProcessStartTimeIn(kProcRoot, pid);
  if (!current_start || *current_start != start_time) return EndResult::Gone;
  return PidfdSendSignal(process.Get(), SIGKILL);
}

}  // namespace quorvex::platform
