// On Windows the program itself reaches other users' processes when it runs elevated: the debug
// privilege of an administrator's token, off by default, is switched on for the rest of the run.
// There is no separate privileged side, so ending processes always falls back to the caller.
#include <windows.h>

#include "platform/privileges.h"
#include "platform/windows/unique_handle.h"

namespace quorvex::platform {

bool EnableHeldPrivileges() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return false;
  }
  const UniqueHandle owned(token);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
    return false;
  }
  // Succeeds also when the token lacks the privilege; only ERROR_SUCCESS means it is on.
  if (!::AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr)) {
    return false;
  }
  return ::GetLastError() == ERROR_SUCCESS;
}

std::optional<std::vector<PrivilegedEnd>> EndListedProcessesWithPrivilege(
    const std::vector<ProcessRecord>&) {
  return std::nullopt;
}

std::optional<std::vector<PrivilegedEnd>> EndProcessesByNameWithPrivilege(std::string_view) {
  return std::nullopt;
}

}  // namespace quorvex::platform
