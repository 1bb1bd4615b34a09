// ConnectionHolders over the conn_peer helper's line protocol.
#include "tests/support/posix/connection_holders.h"

#include <stdexcept>

namespace quorvex::testing {
namespace {

void Expect(const std::string& answer, const std::string& prefix) {
  if (!answer.starts_with(prefix)) throw std::runtime_error("peer answered: " + answer);
}

}  // namespace

ConnectionHolders::ConnectionHolders(const std::string& peer, unsigned count)
    : server_({peer}), client_({peer}) {
  // Each peer's descriptor limit is `count` plus 64 spare for its own other descriptors.
  const std::string limit = "fdlimit " + std::to_string(count + 64);
  Expect(server_.Ask(limit), "ok");
  Expect(client_.Ask(limit), "ok");
  // The answer is "ok " followed by the port, which substr(3) takes, e.g. "ok 40123" gives
  // "40123".
  const std::string listening = server_.Ask("listen 127.0.0.1");
  Expect(listening, "ok ");
  // Written without reading: the server answers only after accepting every connection, so its
  // answer is read once the client has connected.
  server_.WriteLine("acceptmany " + std::to_string(count));
  Expect(client_.Ask("connectmany 127.0.0.1 " + listening.substr(3) + " " + std::to_string(count)),
         "ok");
  Expect(server_.ReadLine().value_or("no answer"), "ok");
}

}  // namespace quorvex::testing
