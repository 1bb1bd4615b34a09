// quorvex-helper: the few steps that need privilege, for the window and quorvex-cli, which never
// hold any. Installed root:quorvex 0750 with the file capabilities cap_sys_ptrace and
// cap_dac_read_search (other users' /proc/<pid>/fd and exe) and cap_kill (ending their
// processes), so that members of the group quorvex may run it.
//
// It reads requests on standard input and answers on standard output (helper_protocol.h) until
// its input ends. It takes no arguments, reads no environment variable, sets no locale and loads
// nothing beyond libc and libcap: a program that gains capabilities at exec runs in glibc's
// secure mode (AT_SECURE, ld.so(8)), which ignores LD_PRELOAD, LD_LIBRARY_PATH and the like, and
// nothing here consults the rest of the environment.
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include "helper/helper_answers.h"
#include "helper/helper_protocol.h"

namespace {

using quorvex::helper::Header;
using quorvex::helper::Status;

constexpr cap_value_t kNeeded[] = {CAP_KILL, CAP_SYS_PTRACE, CAP_DAC_READ_SEARCH};

struct CapFree {
  void operator()(_cap_struct* caps) const noexcept { cap_free(caps); }
};
using Caps = std::unique_ptr<_cap_struct, CapFree>;

// Keeps, of what the helper was given, only the three capabilities it needs, in force from now
// on; nothing is inheritable or ambient, so nothing it could start would inherit them. Run by
// root, this gives up the rest of root's capabilities. Returns the effective set as a bit mask.
std::uint64_t KeepOnlyNeededCapabilities() {
  (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  const Caps current(cap_get_proc());
  const Caps wanted(cap_init());
  std::uint64_t mask = 0;
  if (!current || !wanted) return 0;
  for (const cap_value_t cap : kNeeded) {
    cap_flag_value_t permitted = CAP_CLEAR;
    if (cap_get_flag(current.get(), cap, CAP_PERMITTED, &permitted) != 0 || permitted != CAP_SET) {
      continue;
    }
    cap_set_flag(wanted.get(), CAP_PERMITTED, 1, &cap, CAP_SET);
    cap_set_flag(wanted.get(), CAP_EFFECTIVE, 1, &cap, CAP_SET);
    mask |= std::uint64_t{1} << cap;
  }
  if (cap_set_proc(wanted.get()) != 0) {
    // Nothing was changed; report what is really in force.
    mask = 0;
    for (const cap_value_t cap : kNeeded) {
      cap_flag_value_t effective = CAP_CLEAR;
      if (cap_get_flag(current.get(), cap, CAP_EFFECTIVE, &effective) == 0 &&
          effective == CAP_SET) {
        mask |= std::uint64_t{1} << cap;
      }
    }
  }
  return mask;
}

// False at the end of input or on a read error.
bool ReadExactly(std::byte* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(STDIN_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Skip(std::uint32_t size) {
  std::byte sink[64 * 1024];
  while (size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, sizeof sink);
    if (!ReadExactly(sink, piece)) return false;
    size -= static_cast<std::uint32_t>(piece);
  }
  return true;
}

bool WriteAll(const std::byte* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Send(Status status, const std::vector<std::byte>& payload = {}) {
  const auto header = quorvex::helper::EncodeHeader({quorvex::helper::kProtocolVersion,
                                                     static_cast<std::uint8_t>(status), 0,
                                                     static_cast<std::uint32_t>(payload.size())});
  return WriteAll(header.data(), header.size()) && WriteAll(payload.data(), payload.size());
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1) return 2;
  // A client that went away shows as a failed write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // No core dumps and no ptrace by the user, whatever the mode it was started in.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const std::uint64_t capabilities = KeepOnlyNeededCapabilities();

  std::vector<std::byte> payload;
  quorvex::helper::Request request;
  for (;;) {
    std::array<std::byte, quorvex::helper::kHeaderSize> header_bytes;
    if (!ReadExactly(header_bytes.data(), header_bytes.size())) return 0;
    const Header header = quorvex::helper::DecodeHeader(header_bytes);
    Status status = quorvex::helper::CheckRequestHeader(header);
    if (status != Status::Ok) {
      if (!Send(status) || !Skip(header.length)) return 0;
      continue;
    }
    payload.resize(header.length);
    if (!ReadExactly(payload.data(), payload.size())) return 0;
    const auto verb = static_cast<quorvex::helper::Verb>(header.code);
    status = quorvex::helper::ParseRequest(verb, payload, request);
    const bool sent = status == Status::Ok
                          ? Send(status, quorvex::helper::Answer(request, capabilities))
                          : Send(status);
    if (!sent) return 0;
    payload.clear();
    payload.shrink_to_fit();  // an 8 MiB request does not stay resident for the helper's life
  }
}
