// A raw conversation with quorvex-helper for the tests: any bytes out, whole answers back, so
// that a test can send what the program never would.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "helper/helper_protocol.h"
#include "platform/linux/unique_fd.h"

namespace quorvex::testing {

struct HelperAnswer {
  helper::Status status = helper::Status::Ok;
  std::vector<std::byte> payload;
};

class HelperSession {
 public:
  // Starts `argv` (the helper, or a launcher that ends in it) on a socket pair for its standard
  // input and output; throws when it cannot be started.
  explicit HelperSession(const std::vector<std::string>& argv);
  // Ends the helper by its PID if it is still running.
  ~HelperSession();
  HelperSession(const HelperSession&) = delete;
  HelperSession& operator=(const HelperSession&) = delete;

  pid_t Pid() const noexcept { return pid_; }
  void Send(const std::vector<std::byte>& bytes);
  // The next answer; nothing when the helper closed its output or said nothing for 20 s.
  std::optional<HelperAnswer> Receive();
  std::optional<HelperAnswer> Ask(const helper::Request& request);
  // Closes the helper's input and waits for its end; the wait status.
  int Finish();

 private:
  pid_t pid_ = -1;
  platform::UniqueFd socket_;
};

// A message with the given header fields and payload, whatever they say.
std::vector<std::byte> RawMessage(std::uint8_t version, std::uint8_t code, std::uint16_t reserved,
                                  std::uint32_t length, const std::vector<std::byte>& payload);

}  // namespace quorvex::testing
