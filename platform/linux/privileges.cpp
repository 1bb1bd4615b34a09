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

std::optional<std::vector<PrivilegedEnd>> EndProcessesByNameWithPrivilege(std::string_view name) {
  PrivilegedHelper* helper = TheHelper();
  if (helper == nullptr) return std::nullopt;
  const auto answers = helper->EndByName(name);
  if (!answers) return std::nullopt;
  std::vector<PrivilegedEnd> ends;
  ends.reserve(answers->size());
  for (const helper::EndAnswer& answer : *answers) {
    ends.push_back({answer.pid, answer.outcome == helper::EndOutcome::Ended});
  }
  return ends;
}

}  // namespace quorvex::platform
