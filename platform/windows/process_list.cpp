// The process list from a Tool Help snapshot, and executable paths from
// QueryFullProcessImageNameW. Image names compare by the Windows file system's rules.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "platform/process_list.h"
#include "platform/windows/process_times.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {

// Windows rules are not Exact, so ImageNameMatches compares them ASCII case-insensitively, against
// both the file-name part and the whole entry.
ImageNameRules SystemImageNameRules() {
  return ImageNameRules::Windows;
}

// Gives nullopt only when the snapshot cannot be taken; a snapshot can still yield an empty list.
std::optional<std::vector<ProcessRecord>> ListProcesses() {
  const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::vector<ProcessRecord> processes;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    ProcessRecord record;
    record.pid = entry.th32ProcessID;
    record.image_name = NarrowToUtf8(entry.szExeFile);
    const UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    // A process that cannot be opened, such as one of higher rights or one gone since the
    // snapshot, is still listed with its pid and name, but its start_time stays at the record's
    // default.
    if (process.Valid()) record.start_time = ProcessStartTime(process.Get());
    processes.push_back(std::move(record));
  }
  return processes;
}

std::string ProcessImagePath(std::uint32_t pid) {
  const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.Valid()) return {};
  // Starts at MAX_PATH and doubles after each too-short try: 260, 520, and so on up to 33280. A
  // failure at 33280 wide characters, or any other error, gives an empty path.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size)) {
      // On success `size` counts the characters written without the terminating null, which this
      // trims away.
      path.resize(size);
      return NarrowToUtf8(path);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace quorvex::platform
