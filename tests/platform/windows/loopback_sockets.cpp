#include "tests/platform/windows/loopback_sockets.h"

#include <stdexcept>

namespace quorvex::testing {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

Socket NewSocket() {
  Socket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!socket.Valid()) throw std::runtime_error("socket failed");
  return socket;
}

}  // namespace

SocketLibrary::SocketLibrary() {
  WSADATA data{};
  // A throw here skips the destructor, so WSACleanup runs only after a successful start.
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
}

SocketLibrary::~SocketLibrary() {
  ::WSACleanup();
}

void Socket::Reset() noexcept {
  if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

std::uint16_t LocalPort(const Socket& socket) {
  sockaddr_in address{};
  int size = sizeof address;
  if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("getsockname failed");
  }
  return ntohs(address.sin_port);
}

Socket Listen() {
  Socket socket = NewSocket();
  const sockaddr_in address = Loopback(0);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.Get(), 4) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  return socket;
}

Socket Connect(std::uint16_t port) {
  Socket socket = NewSocket();
  const sockaddr_in address = Loopback(port);
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect on loopback");
  }
  return socket;
}

std::uint16_t ClosedPort() {
  Socket socket = NewSocket();
  const sockaddr_in address = Loopback(0);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind on loopback");
  }
  return LocalPort(socket);  // closed on return: nothing listens there
}

OneShotHttpServer::OneShotHttpServer(std::string answer, bool silent)
    : listener_(Listen()),
      port_(LocalPort(listener_)),
      answer_(std::move(answer)),
      silent_(silent),
      stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = std::thread([this] {
    Socket client(::accept(listener_.Get(), nullptr, nullptr));
    if (!client.Valid()) return;
    char buffer[4096];
    // Reading ends at the blank line after the head; a request body is not awaited, and request_
    // is refreshed after each read, so Request() may see a partial head.
    for (std::string head; head.find("\r\n\r\n") == std::string::npos;) {
      const int n = ::recv(client.Get(), buffer, sizeof buffer, 0);
      // The client closed or failed before a whole head arrived, so nothing is answered.
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
      const std::lock_guard lock(mutex_);
      request_ = head;
    }
    if (silent_) {
      ::WaitForSingleObject(stop_, INFINITE);
      return;
    }
    // send can accept only part of the buffer, so the loop goes on from the count already sent.
    for (std::size_t sent = 0; sent < answer_.size();) {
      const int n =
          ::send(client.Get(), answer_.data() + sent, static_cast<int>(answer_.size() - sent), 0);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(client.Get(), SD_SEND);
    while (::recv(client.Get(), buffer, sizeof buffer, 0) > 0) {
    }
  });
}

OneShotHttpServer::~OneShotHttpServer() {
  ::SetEvent(stop_);
  listener_.Reset();  // ends an accept that is still waiting
  thread_.join();
  ::CloseHandle(stop_);
}

std::string OneShotHttpServer::Request() {
  const std::lock_guard lock(mutex_);
  return request_;
}

}  // namespace quorvex::testing
