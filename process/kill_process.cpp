// Unit_KillProcess: the existence test and the ending of processes by image name. Each call
// takes its own fresh process list; the own process is not left out.
#include "process/kill_process.h"

#include <algorithm>

#include "platform/privileges.h"
#include "process/process_matching.h"

namespace quorvex::process {

std::size_t TKillReport::Count(platform::EndResult result) const {
  return static_cast<std::size_t>(
      std::count_if(Outcomes.begin(), Outcomes.end(),
                    [result](const TEndOutcome& outcome) { return outcome.Result == result; }));
}

bool ProcessExistsByName(const std::string& name) {
  return !FindProcessesByName(name).empty();
}

std::vector<platform::ProcessRecord> FindProcessesByName(const std::string& name) {
  const auto processes = platform::ListProcesses();
  if (!processes) return {};
  return MatchingProcesses(*processes, name, platform::SystemImageNameRules());
}

TKillReport EndProcesses(const std::vector<platform::ProcessRecord>& processes) {
  EnableDebugPrivilege();  // its outcome does not matter: the requests below report their own
  TKillReport report;
  report.Outcomes.reserve(processes.size());
  if (processes.empty()) return report;
  if (const auto ended = platform::EndListedProcessesWithPrivilege(processes)) {
    for (const platform::PrivilegedEnd& end : *ended)
      report.Outcomes.push_back({end.pid, end.result});
    return report;
  }
  for (const platform::ProcessRecord& process : processes) {
    report.Outcomes.push_back({process.pid, platform::EndProcess(process.pid, process.start_time)});
  }
  return report;
}

bool KillProcessByName(const std::string& name) {
  EnableDebugPrivilege();  // its outcome does not matter: the requests below report their own
  if (const auto ended = platform::EndProcessesByNameWithPrivilege(name)) {
    return !ended->empty() && ended->back().result == platform::EndResult::Ended;
  }
  const TKillReport report = EndProcesses(FindProcessesByName(name));
  return !report.Outcomes.empty() && report.Outcomes.back().Result == platform::EndResult::Ended;
}

bool EnableDebugPrivilege() {
  return platform::EnableHeldPrivileges();
}

}  // namespace quorvex::process
