// Helper of the smoke test: holds one TCP connection over 127.0.0.2, both ends in this process,
// so the window has rows to show (its own connections never appear, 127.0.0.1 is hidden by the
// remote-only filter, other loopback addresses are not). Prints "ready" and keeps the connection
// until its standard input closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "platform/linux/unique_fd.h"

int main() {
  using quorvex::platform::UniqueFd;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2
  socklen_t length = sizeof address;
  const UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.Valid() ||
      ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.Get(), 1) != 0 ||
      ::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen on 127.0.0.2");
    return 1;
  }
  const UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!client.Valid() ||
      ::connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect to 127.0.0.2");
    return 1;
  }
  const UniqueFd server(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!server.Valid()) {
    std::perror("accept");
    return 1;
  }
  std::printf("ready %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
