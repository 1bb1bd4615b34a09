// The computer name as Windows shows it (its NetBIOS name), in UTF-8.
#include <windows.h>

#include "platform/host_name.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

std::optional<std::string> HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &length)) return std::nullopt;
  return NarrowToUtf8(std::wstring_view(name, length));
}

}  // namespace quorvex::platform
