// The computer name as Windows shows it (its NetBIOS name), in UTF-8: the text up to the first
// zero character of a 256-character buffer, whatever length the call reports.
#include <windows.h>

#include "platform/host_name.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

std::optional<std::string> HostName() {
  constexpr DWORD kRoom = 256;
  wchar_t name[kRoom + 1] = {};  // one more than offered, so the text always ends in a zero
  DWORD length = kRoom;
  if (!::GetComputerNameW(name, &length)) return std::nullopt;
  return NarrowToUtf8(std::wstring_view(name));
}

}  // namespace quorvex::platform
