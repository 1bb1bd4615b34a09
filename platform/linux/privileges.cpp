// Held privileges are the permitted capabilities (capabilities(7)): CAP_KILL to signal other
// users' processes, CAP_SYS_PTRACE to read their exe links and fd tables, CAP_DAC_READ_SEARCH to
// walk /proc/<pid>/fd. Raising one moves it from the permitted into the effective set. Linux
// keeps capabilities per thread: the raise holds for the calling thread, the one that walks the
// processes and the sockets.
#include <sys/capability.h>

#include <memory>

#include "platform/privileges.h"

namespace quorvex::platform {
namespace {

struct CapFree {
  void operator()(_cap_struct* caps) const noexcept { cap_free(caps); }
};

}  // namespace

bool EnableHeldPrivileges() {
  std::unique_ptr<_cap_struct, CapFree> caps(cap_get_proc());
  if (!caps) return false;
  cap_value_t raise[3];
  int count = 0;
  for (const cap_value_t cap : {CAP_KILL, CAP_SYS_PTRACE, CAP_DAC_READ_SEARCH}) {
    cap_flag_value_t permitted = CAP_CLEAR;
    if (cap_get_flag(caps.get(), cap, CAP_PERMITTED, &permitted) == 0 && permitted == CAP_SET) {
      raise[count++] = cap;
    }
  }
  if (count > 0 && cap_set_flag(caps.get(), CAP_EFFECTIVE, count, raise, CAP_SET) != 0) {
    return false;
  }
  return cap_set_proc(caps.get()) == 0;
}

}  // namespace quorvex::platform
