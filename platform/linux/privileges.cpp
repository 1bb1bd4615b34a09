// On Linux the privileges that let the program see and end other users' processes
// (CAP_SYS_PTRACE and CAP_DAC_READ_SEARCH for their /proc entries, CAP_KILL to signal them) are
// held by quorvex-helper, never by the program: a program this large, which loads plugins and
// reads its environment, must not hold a capability (capabilities(7) grants them at exec without
// the checks that set-user-ID programs get from its libraries).
#include "platform/privileges.h"

#include "platform/linux/privileged_helper.h"

namespace quorvex::platform {

bool EnableHeldPrivileges() {
  return HoldsHelperCapabilities() || TheHelper() != nullptr;
}

namespace {

EndResult ResultOf(helper::EndOutcome outcome) {
  switch (outcome) {
    case helper::EndOutcome::Ended:
      return EndResult::Ended;
    case helper::EndOutcome::Gone:
      return EndResult::Gone;
    case helper::EndOutcome::NoPermission:
      return EndResult::NoPermission;
    case helper::EndOutcome::Failed:
      break;
  }
  return EndResult::Failed;
}

std::optional<std::vector<PrivilegedEnd>> Ends(
    const std::optional<std::vector<helper::EndAnswer>>& answers) {
  if (!answers) return std::nullopt;
  std::vector<PrivilegedEnd> ends;
  ends.reserve(answers->size());
  for (const helper::EndAnswer& answer : *answers) {
    ends.push_back({answer.pid, ResultOf(answer.outcome)});
  }
  return ends;
}

}  // namespace

std::optional<std::vector<PrivilegedEnd>> EndProcessesByNameWithPrivilege(std::string_view name) {
  PrivilegedHelper* helper = TheHelper();
  if (helper == nullptr) return std::nullopt;
  return Ends(helper->EndByName(name));
}

std::optional<std::vector<PrivilegedEnd>> EndListedProcessesWithPrivilege(
    const std::vector<ProcessRecord>& processes) {
  PrivilegedHelper* helper = TheHelper();
  if (helper == nullptr) return std::nullopt;
  std::vector<helper::ListedProcess> listed;
  listed.reserve(processes.size());
  for (const ProcessRecord& process : processes)
    listed.push_back({process.pid, process.start_time});
  auto ends = Ends(helper->EndListed(listed));
  // The helper answers each listed process in order; anything else is not its answer.
  if (ends && ends->size() != processes.size()) return std::nullopt;
  return ends;
}

}  // namespace quorvex::platform
