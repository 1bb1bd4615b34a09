// An HTTP server on 127.0.0.1 for the fetch tests: it answers every request with a fixed byte
// string, or keeps silent, and records the request heads it received.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace quorvex::test {

class LoopbackHttpServer {
 public:
  // `response` is sent as it stands, then the connection is closed; nothing means the server
  // reads the request and never answers.
  explicit LoopbackHttpServer(std::optional<std::string> response);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<std::string> RequestHeads() const;

 private:
  void Serve();
  void Answer(int connection);
  bool WaitReadable(int fd) const;  // false when the server is stopping

  std::optional<std::string> response_;
  std::uint16_t port_ = 0;  // before listener_: its initializer sets the port
  platform::UniqueFd listener_;
  platform::UniqueFd stop_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// A whole answer: status line, Content-Length, Connection: close, the body.
std::string HttpResponse(const std::string& status, const std::string& body);

// A port on 127.0.0.1 that is bound but not listening, so a connection to it is refused.
class RefusingPort {
 public:
  RefusingPort();
  std::uint16_t Port() const { return port_; }

 private:
  std::uint16_t port_ = 0;  // before socket_: its initializer sets the port
  platform::UniqueFd socket_;
};

}  // namespace quorvex::test
