// Two peer processes that hold N TCP connections over 127.0.0.1 between them, for the
// benchmarks: one accepts, the other connects. Both are ended by PID when the holder goes.
#pragma once

#include <string>

#include "tests/support/posix/child_process.h"

namespace quorvex::testing {

class ConnectionHolders {
 public:
  // `peer` is the conn_peer helper program. Throws std::runtime_error when a peer fails.
  ConnectionHolders(const std::string& peer, unsigned count);

 private:
  ChildProcess server_, client_;
};

}  // namespace quorvex::testing
