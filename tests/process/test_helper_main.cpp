// A program for the process tests to start under names of their choosing.
//   sleep              waits until it is ended
//   kill-self NAME     ends every process named NAME, itself included; exit 3 if it survives
//   keep-privileges-off
//                      drops its effective capabilities, keeping the permitted ones, then calls
//                      EnableDebugPrivilege and KillProcessByName for a name no process bears:
//                      exit 0 when no capability is in force afterwards, 1 when one is, 2 on a
//                      setup failure
//   look-as-nobody PID NAME
//                      becomes user and group 65534, then looks PID up: exit 0 when its name is
//                      NAME and its path is empty, 1 for another name, 2 for a path, 3 on a setup
//                      failure
//   end-as-nobody PID START
//                      becomes user and group 65534, then asks PID (listed with START) to end:
//                      exit 0 when that is refused for want of permission, 1 otherwise, 3 on a
//                      setup failure
#include <grp.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/process_control.h"
#include "process/kill_process.h"
#include "process/process_snapshot.h"

namespace {

int KeepPrivilegesOff(const char* name) {
  std::unique_ptr<_cap_struct, int (*)(void*)> caps(cap_get_proc(), &cap_free);
  if (!caps || cap_clear_flag(caps.get(), CAP_EFFECTIVE) != 0 || cap_set_proc(caps.get()) != 0) {
    return 2;
  }
  quorvex::process::EnableDebugPrivilege();
  quorvex::process::KillProcessByName(name);
  caps.reset(cap_get_proc());
  if (!caps) return 2;
  for (cap_value_t cap = 0; cap <= CAP_LAST_CAP; ++cap) {
    cap_flag_value_t effective = CAP_CLEAR;
    if (cap_get_flag(caps.get(), cap, CAP_EFFECTIVE, &effective) == 0 && effective == CAP_SET) {
      return 1;
    }
  }
  return 0;
}

int LookAsNobody(const char* pid_text, const char* name) {
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 3;
  const auto pid = static_cast<std::uint32_t>(std::strtoul(pid_text, nullptr, 10));
  const auto snapshot = quorvex::process::CreateToolhelp32Snapshot();
  if (quorvex::process::GetProcessNameFromSnapshot(snapshot, pid) != name) return 1;
  if (!quorvex::process::GetProcessImagePath(pid).empty()) return 2;
  return 0;
}

int EndAsNobody(const char* pid_text, const char* start_text) {
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 3;
  const auto pid = static_cast<std::uint32_t>(std::strtoul(pid_text, nullptr, 10));
  const auto start = static_cast<std::uint64_t>(std::strtoull(start_text, nullptr, 10));
  const auto report = quorvex::process::EndProcesses({{pid, "", start}});
  return report.Count(quorvex::platform::EndResult::NoPermission) == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "sleep") == 0) {
    for (;;) ::pause();
  }
  if (argc == 3 && std::strcmp(argv[1], "kill-self") == 0) {
    quorvex::process::KillProcessByName(argv[2]);
    return 3;
  }
  if (argc == 3 && std::strcmp(argv[1], "keep-privileges-off") == 0) {
    return KeepPrivilegesOff(argv[2]);
  }
  if (argc == 4 && std::strcmp(argv[1], "look-as-nobody") == 0)
    return LookAsNobody(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "end-as-nobody") == 0) return EndAsNobody(argv[2], argv[3]);
  return 64;
}
