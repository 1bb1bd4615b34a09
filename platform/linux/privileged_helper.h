// The program's side of quorvex-helper: starts it once, keeps it for the program's lifetime and
// asks it for what needs privilege (helper_protocol.h). The program itself never holds a
// capability; without a helper it works with the user's own rights.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helper/helper_protocol.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::platform {

class PrivilegedHelper {
 public:
  // Starts the helper at `path` on a socket pair for its standard input and output, with an
  // empty environment and no arguments, and greets it. Nothing when it cannot be started, does
  // not answer the greeting, or holds none of the capabilities it is for.
  static std::unique_ptr<PrivilegedHelper> Start(const std::string& path);
  // Closes the helper's input, so that it ends, and collects it; ended by its PID when it does
  // not end of itself within a second.
  ~PrivilegedHelper();
  PrivilegedHelper(const PrivilegedHelper&) = delete;
  PrivilegedHelper& operator=(const PrivilegedHelper&) = delete;

  pid_t Pid() const noexcept { return pid_; }
  // The helper's effective capabilities, bit n for capability n.
  std::uint64_t Capabilities() const noexcept { return capabilities_; }

  // Each request gives nothing when the helper failed to answer it; the helper is then ended and
  // every later request gives nothing at once.
  std::optional<std::vector<helper::OwnerAnswer>> Owners(const std::vector<std::uint64_t>& inodes);
  std::optional<std::vector<helper::ProcessAnswer>> Processes(
      const std::vector<std::uint32_t>& pids);
  std::optional<std::vector<helper::EndAnswer>> EndListed(
      const std::vector<helper::ListedProcess>& processes);
  std::optional<std::vector<helper::EndAnswer>> EndByName(std::string_view name);

 private:
  PrivilegedHelper(pid_t pid, UniqueFd socket) : pid_(pid), socket_(std::move(socket)) {}
  // One request and its answer's payload; nothing on any failure, an error answer included.
  std::optional<std::vector<std::byte>> Exchange(const helper::Request& request);
  // Splits `items` into requests of at most `bound` (in `field` of each) and joins the answers;
  // nothing when any of them fails.
  template <typename Item, typename AnswerItem>
  std::optional<std::vector<AnswerItem>> InBatches(
      helper::Verb verb, const std::vector<Item>& items, std::size_t bound,
      std::vector<Item> helper::Request::*field,
      std::optional<std::vector<AnswerItem>> (*parse)(std::span<const std::byte>));
  void Stop() noexcept;

  std::mutex mutex_;  // one exchange at a time, whichever thread asks
  pid_t pid_ = -1;
  UniqueFd socket_;
  std::uint64_t capabilities_ = 0;
};

// True when this program itself holds every capability the helper would bring (run as root).
bool HoldsHelperCapabilities();

// The helper of this program: `quorvex-helper` in the folder of the running executable, started
// at the first call. Null when HoldsHelperCapabilities() (the helper would add nothing), or
// when there is no helper this user may run.
PrivilegedHelper* TheHelper();

}  // namespace quorvex::platform
