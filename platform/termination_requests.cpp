// The part of TerminationRequests that is the same on every system.
#include "platform/termination_requests.h"

#include <chrono>
#include <thread>

namespace quorvex::platform {

bool TerminationRequests::Sleep(int seconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!Requested() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !Requested();
}

}  // namespace quorvex::platform
