// Unit_KillProcess: the existence test and the ending of processes by image name. Each call
// takes its own fresh process list; the own process is not left out.
#include "process/kill_process.h"

#include "platform/privileges.h"
#include "platform/process_control.h"
#include "platform/process_list.h"
#include "process/process_matching.h"

namespace quorvex::process {

bool ProcessExistsByName(const std::string& name) {
  const auto processes = platform::ListProcesses();
  return processes && AnyProcessMatches(*processes, name);
}

bool KillProcessByName(const std::string& name) {
  EnableDebugPrivilege();  // its outcome does not matter: the requests below report their own
  if (const auto ended = platform::EndProcessesByNameWithPrivilege(name)) {
    return !ended->empty() && ended->back().ended;
  }
  const auto processes = platform::ListProcesses();
  if (!processes) return false;
  return RequestEndOfMatching(*processes, name, [](const platform::ProcessRecord& process) {
    return platform::EndProcess(process.pid, process.start_time);
  });
}

bool EnableDebugPrivilege() {
  return platform::EnableHeldPrivileges();
}

}  // namespace quorvex::process
