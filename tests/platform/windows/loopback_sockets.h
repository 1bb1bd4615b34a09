// Loopback sockets for the Windows layer's tests, over Windows Sockets: a listener on a port the
// system picks, a connected pair, and a minimal HTTP server on its own thread. Everything binds
// to 127.0.0.1 only.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quorvex::testing {

// Starts Windows Sockets for the life of the object.
class SocketLibrary {
 public:
  SocketLibrary();
  ~SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;
};

class Socket {
 public:
  Socket() noexcept = default;
  explicit Socket(SOCKET socket) noexcept : socket_(socket) {}
  ~Socket() { Reset(); }
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Reset();
      socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    }
    return *this;
  }
  SOCKET Get() const noexcept { return socket_; }
  bool Valid() const noexcept { return socket_ != INVALID_SOCKET; }
  void Reset() noexcept;

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

// The port (host order) a socket is bound to.
std::uint16_t LocalPort(const Socket& socket);
// A socket listening on 127.0.0.1 at a port the system picks; throws when that fails.
Socket Listen();
// A socket connected to 127.0.0.1:`port`; throws when that fails.
Socket Connect(std::uint16_t port);
// A loopback port on which nothing listens: bound, then closed.
std::uint16_t ClosedPort();

// Answers one HTTP request with `answer` (the whole response, head and body), or, when `silent`,
// accepts the connection and answers nothing until the server is destroyed.
class OneShotHttpServer {
 public:
  explicit OneShotHttpServer(std::string answer, bool silent = false);
  ~OneShotHttpServer();
  OneShotHttpServer(const OneShotHttpServer&) = delete;
  OneShotHttpServer& operator=(const OneShotHttpServer&) = delete;
  std::uint16_t Port() const noexcept { return port_; }
  // The request's head as it arrived; complete once the server has answered.
  std::string Request();

 private:
  Socket listener_;
  std::uint16_t port_ = 0;
  std::string answer_;
  bool silent_;
  std::mutex mutex_;
  std::string request_;  // guarded by mutex_
  HANDLE stop_;
  std::thread thread_;
};

}  // namespace quorvex::testing
