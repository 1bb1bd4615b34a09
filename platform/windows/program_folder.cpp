// ProgramFolder from the path of the module that started the process, in UTF-8 and with "\"
// between folders, as Windows writes it.
#include <windows.h>

#include <string>

#include "platform/program_folder.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

std::string ProgramFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);  // the name was cut: retry with more room
  }
  const std::size_t separator = buffer.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  buffer.resize(separator + 1);
  return NarrowToUtf8(buffer);
}

}  // namespace quorvex::platform
