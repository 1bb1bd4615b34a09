// The helper's work: socket owners, names and paths, ending processes. Everything comes from
// /proc and the pidfd calls through the program's own readers, so the helper sees what the
// program would see with the helper's capabilities, by the same rules.
#include "helper/helper_answers.h"

#include <unordered_map>

#include "platform/linux/procfs.h"
#include "platform/linux/socket_owners.h"
#include "platform/process_control.h"
#include "platform/process_list.h"
#include "process/process_matching.h"

namespace quorvex::helper {
namespace {

// Any result other than Ended is reported as Failed, so the answer needs only those two outcomes.
EndOutcome End(std::uint32_t pid, std::uint64_t start_time) {
  return platform::EndProcess(pid, start_time) == platform::EndResult::Ended ? EndOutcome::Ended
                                                                             : EndOutcome::Failed;
}

// Seeds each asked inode with pid 0 and asks FindSocketOwners for the rest. Entries still at 0
// afterwards are left out of the answer. The count comes first, hence two passes, and then each
// found owner takes 12 bytes: a u64 inode and a u32 pid.
void AnswerOwners(const std::vector<std::uint64_t>& inodes, PayloadWriter& out) {
  platform::SocketOwners owners;
  owners.reserve(inodes.size());
  for (const std::uint64_t inode : inodes) owners.emplace(inode, 0);
  platform::FindSocketOwners(platform::kProcRoot, owners);
  std::uint32_t found = 0;
  for (const auto& [inode, pid] : owners) found += pid != 0 ? 1 : 0;
  out.U32(found);
  for (const auto& [inode, pid] : owners) {
    if (pid == 0) continue;
    out.U64(inode);
    out.U32(pid);
  }
}

// Answers only pids present in one listing of /proc; pids not found get no item. If the listing
// fails, the answer is a count of 0. Items are built in their own writer because the count must
// precede them.
void AnswerProcesses(const std::vector<std::uint32_t>& pids, PayloadWriter& out) {
  auto processes = platform::ListProcessesIn(platform::kProcRoot);
  std::unordered_map<std::uint32_t, const platform::ProcessRecord*> by_pid;
  if (processes) {
    // For a duplicated pid, emplace keeps the first record. The pointers refer into *processes,
    // which lives until the function returns.
    for (const platform::ProcessRecord& process : *processes) by_pid.emplace(process.pid, &process);
  }
  PayloadWriter items;
  std::uint32_t count = 0;
  for (const std::uint32_t pid : pids) {
    const auto found = by_pid.find(pid);
    if (found == by_pid.end()) continue;
    const platform::ProcessRecord& process = *found->second;
    items.U32(process.pid);
    items.U64(process.start_time);
    items.Text(process.image_name);
    items.Text(platform::ProcessImagePathIn(platform::kProcRoot, process.pid));
    ++count;
  }
  out.U32(count);
  out.Bytes().insert(out.Bytes().end(), items.Bytes().begin(), items.Bytes().end());
}

// Answers each entry in request order with its u32 pid and one outcome byte, 5 bytes each. The
// start time is passed to EndProcess with the pid.
void AnswerEndListed(const std::vector<ListedProcess>& listed, PayloadWriter& out) {
  out.U32(static_cast<std::uint32_t>(listed.size()));
  for (const ListedProcess& process : listed) {
    out.U32(process.pid);
    out.U8(static_cast<std::uint8_t>(End(process.pid, process.start_time)));
  }
}

// Tries to end every process whose image name matches `name` under the system's rules. If /proc
// cannot be listed, the answer has a count of 0.
void AnswerEndByName(const std::string& name, PayloadWriter& out) {
  std::vector<ListedProcess> matching;
  if (const auto processes = platform::ListProcessesIn(platform::kProcRoot)) {
    for (const platform::ProcessRecord& process : *processes) {
      if (process::ImageNameMatches(process.image_name, name, platform::SystemImageNameRules())) {
        matching.push_back({process.pid, process.start_time});
      }
    }
  }
  AnswerEndListed(matching, out);
}

}  // namespace

// A Hello answer is 12 bytes: the u32 protocol version, then the u64 capability mask.
std::vector<std::byte> Answer(const Request& request, std::uint64_t capabilities) {
  PayloadWriter out;
  switch (request.verb) {
    case Verb::Hello:
      out.U32(kProtocolVersion);
      out.U64(capabilities);
      break;
    case Verb::Owners:
      AnswerOwners(request.inodes, out);
      break;
    case Verb::Processes:
      AnswerProcesses(request.pids, out);
      break;
    case Verb::EndListed:
      AnswerEndListed(request.listed, out);
      break;
    case Verb::EndByName:
      AnswerEndByName(request.name, out);
      break;
  }
  return std::move(out.Bytes());
}

}  // namespace quorvex::helper
