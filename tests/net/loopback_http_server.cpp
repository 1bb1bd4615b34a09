// The loopback HTTP server of the fetch tests.
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <stdexcept>

namespace quorvex::test {
namespace {

// Port 0 stays in the address, so the kernel picks a free port, which getsockname reads back into
// `port`. Throws when the socket cannot be made or bound.
platform::UniqueFd BoundLoopbackSocket(std::uint16_t& port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a loopback socket");
  }
  // sin_port is in network order.
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// ("200 OK", "x") gives "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx".
std::string HttpResponse(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

RefusingPort::RefusingPort() : socket_(BoundLoopbackSocket(port_)) {}

LoopbackHttpServer::LoopbackHttpServer(std::optional<std::string> response)
    : response_(std::move(response)),
      listener_(BoundLoopbackSocket(port_)),
      stop_(::eventfd(0, EFD_CLOEXEC)) {
  // The thread starts only after the listener and the stop eventfd are ready.
  if (!stop_.Valid() || ::listen(listener_.Get(), 8) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  const std::uint64_t one = 1;
  // Writing to the eventfd makes it readable, which ends every WaitReadable: in accept, in reading
  // a request, or in a silent answer. After that, join returns.
  [[maybe_unused]] const auto written = ::write(stop_.Get(), &one, sizeof one);
  thread_.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::RequestHeads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

bool LoopbackHttpServer::WaitReadable(int fd) const {
  // Waits with no time-out. A failed poll is retried. Stopping wins even when fd is readable too.
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
  }
  return (fds[1].revents & POLLIN) == 0;
}

void LoopbackHttpServer::Serve() {
  // Connections are answered one at a time on this thread, so a silent answer holds up later
  // accepts until the server stops.
  while (WaitReadable(listener_.Get())) {
    platform::UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.Valid()) Answer(connection.Get());
  }
}

void LoopbackHttpServer::Answer(int connection) {
  std::string head;
  char piece[1024];
  // Reading stops at the blank line that ends the head; any bytes read past it stay in the
  // recorded head.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!WaitReadable(connection)) return;
    const ssize_t n = ::recv(connection, piece, sizeof piece, 0);
    // A peer close or error drops the connection without recording a head.
    if (n <= 0) return;
    head.append(piece, static_cast<std::size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    heads_.push_back(head);
  }
  if (!response_) {
    // Returns only once the destructor signals stop.
    WaitReadable(stop_.Get());  // silent until the test ends
    return;
  }
  std::size_t sent = 0;
  while (sent < response_->size()) {
    // The client may hang up early (a body past its bound): no SIGPIPE for that.
    const ssize_t n =
        ::send(connection, response_->data() + sent, response_->size() - sent, MSG_NOSIGNAL);
    // A send error or hang-up ends the answer early.
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(connection, SHUT_WR);
}

}  // namespace quorvex::test
