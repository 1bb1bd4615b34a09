// The process list and executable paths the program shows: its own reading of /proc, completed
// by the privileged helper, when there is one, for the processes that are closed to the user.
#include <mutex>
#include <unordered_map>

#include "platform/linux/privileged_helper.h"
#include "platform/linux/procfs.h"
#include "platform/process_list.h"

namespace quorvex::platform {
namespace {

// The paths the helper gave with the last process list, for the path lookups of the same refresh,
// so that a list of thousands of other users' rows costs one request instead of one per row.
struct HelperPaths {
  std::mutex Mutex;
  std::unordered_map<std::uint32_t, std::string> ByPid;
};

HelperPaths& LastHelperPaths() {
  static HelperPaths paths;
  return paths;
}

}  // namespace

std::optional<std::vector<ProcessRecord>> ListProcesses() {
  auto processes = ListProcessesIn(kProcRoot);
  HelperPaths& paths = LastHelperPaths();
  const std::lock_guard lock(paths.Mutex);
  paths.ByPid.clear();
  PrivilegedHelper* helper = processes ? TheHelper() : nullptr;
  if (helper == nullptr) return processes;

  std::vector<std::uint32_t> pids;
  pids.reserve(processes->size());
  for (const ProcessRecord& process : *processes) pids.push_back(process.pid);
  auto answers = helper->Processes(pids);
  if (!answers) return processes;
  std::unordered_map<std::uint32_t, helper::ProcessAnswer*> by_pid;
  for (helper::ProcessAnswer& answer : *answers) by_pid.emplace(answer.pid, &answer);
  for (ProcessRecord& process : *processes) {
    const auto found = by_pid.find(process.pid);
    // Another start time: the PID was taken over in between, and the helper saw a newcomer.
    if (found == by_pid.end() || found->second->start_time != process.start_time) continue;
    process.image_name = std::move(found->second->image_name);
    paths.ByPid.emplace(process.pid, std::move(found->second->image_path));
  }
  return processes;
}

std::string ProcessImagePath(std::uint32_t pid) {
  std::string own = ProcessImagePathIn(kProcRoot, pid);
  if (!own.empty()) return own;
  PrivilegedHelper* helper = TheHelper();
  if (helper == nullptr) return own;
  {
    HelperPaths& paths = LastHelperPaths();
    const std::lock_guard lock(paths.Mutex);
    const auto known = paths.ByPid.find(pid);
    if (known != paths.ByPid.end()) return known->second;
  }
  // A process that started after the last list.
  const auto answers = helper->Processes({pid});
  if (!answers || answers->empty()) return own;
  return answers->front().image_path;
}

}  // namespace quorvex::platform
