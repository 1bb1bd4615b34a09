// The process snapshot of a refresh and the two lookups made for every kept row.
#include "process/process_snapshot.h"

#include "platform/process_list.h"

namespace quorvex::process {

TProcessSnapshot CreateToolhelp32Snapshot() {
  auto processes = platform::ListProcesses();
  if (!processes) return TProcessSnapshot();
  std::vector<TProcessEntry> entries;
  entries.reserve(processes->size());
  for (auto& process : *processes) {
    entries.push_back(TProcessEntry{process.pid, std::move(process.image_name)});
  }
  return TProcessSnapshot(std::move(entries));
}

std::string GetProcessNameFromSnapshot(const TProcessSnapshot& snapshot, std::uint32_t pid) {
  if (!snapshot.Valid()) return "Unknow";
  // A snapshot lists each PID at most once, so the first match is the only one.
  for (const TProcessEntry& entry : snapshot.Entries()) {
    if (entry.th32ProcessID == pid) return entry.szExeFile;
  }
  // A process that started after the snapshot: empty, never a name left over from another row.
  return std::string();
}

std::string GetProcessImagePath(std::uint32_t pid) {
  return platform::ProcessImagePath(pid);
}

}  // namespace quorvex::process
