// A peer for the connection tests and benchmarks: holds loopback TCP connections on command. The
// tests copy it under a distinctive file name so its image name is recognisable in the table.
// Commands on standard input, one per line, each answered with one line ("ok ..." or "err ..."):
//   listen ADDR              listen on ADDR, any port          → ok PORT
//   connect ADDR PORT        one connection                    → ok ID LOCALPORT
//   accept                   accept one connection             → ok ID PEERPORT
//   close ID                 close one connection               → ok
//   send ID N                write N bytes on a connection      → ok
//   recv ID N                read exactly N bytes               → ok
//   fork                     a child sharing every descriptor  → ok CHILDPID
//   fdlimit N                raise the soft descriptor limit   → ok
//   connectmany ADDR PORT N  N connections                     → ok
//   acceptmany N             accept N connections              → ok
// End of input ends the peer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/linux/unique_fd.h"

namespace {

using quorvex::platform::UniqueFd;

std::map<int, UniqueFd> connections;  // by id
UniqueFd listener;
int nextId = 1;

std::uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

std::uint16_t PeerPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

bool ParseAddress(const std::string& text, std::uint16_t port, sockaddr_in& address) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  return ::inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

UniqueFd Connect(const std::string& text, std::uint16_t port) {
  sockaddr_in address;
  if (!ParseAddress(text, port, address)) return UniqueFd();
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  if (!fd.Valid() ||
      ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return UniqueFd();
  }
  return fd;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "listen") {
    std::string text;
    in >> text;
    sockaddr_in address;
    if (!ParseAddress(text, 0, address)) return "err address";
    listener = UniqueFd(::socket(AF_INET, SOCK_STREAM, 0));
    if (!listener.Valid() ||
        ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Get(), 4096) != 0) {
      return "err listen";
    }
    return "ok " + std::to_string(LocalPort(listener.Get()));
  }
  if (command == "connect") {
    std::string text;
    unsigned port = 0;
    in >> text >> port;
    UniqueFd fd = Connect(text, static_cast<std::uint16_t>(port));
    if (!fd.Valid()) return "err connect";
    const std::uint16_t localPort = LocalPort(fd.Get());
    connections[nextId] = std::move(fd);
    return "ok " + std::to_string(nextId++) + " " + std::to_string(localPort);
  }
  if (command == "accept") {
    UniqueFd fd(::accept(listener.Get(), nullptr, nullptr));
    if (!fd.Valid()) return "err accept";
    const std::uint16_t peerPort = PeerPort(fd.Get());
    connections[nextId] = std::move(fd);
    return "ok " + std::to_string(nextId++) + " " + std::to_string(peerPort);
  }
  if (command == "close") {
    int id = 0;
    in >> id;
    const auto it = connections.find(id);
    if (it == connections.end()) return "err id";
    connections.erase(it);
    return "ok";
  }
  if (command == "send" || command == "recv") {
    int id = 0;
    std::size_t count = 0;
    in >> id >> count;
    const auto it = connections.find(id);
    if (it == connections.end()) return "err id";
    char buffer[4096] = {};
    for (std::size_t done = 0; done < count;) {
      const std::size_t part = std::min(count - done, sizeof buffer);
      const ssize_t moved = command == "send" ? ::send(it->second.Get(), buffer, part, MSG_NOSIGNAL)
                                              : ::recv(it->second.Get(), buffer, part, 0);
      if (moved <= 0) return "err " + command;
      done += static_cast<std::size_t>(moved);
    }
    return "ok";
  }
  if (command == "fork") {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return "err fork";
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(0);
      for (;;) ::pause();  // holds the inherited descriptors until it is ended
    }
    return "ok " + std::to_string(child);
  }
  if (command == "fdlimit") {
    rlim_t wanted = 0;
    in >> wanted;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < wanted) return "err hard limit " + std::to_string(limit.rlim_max);
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? "ok" : "err setrlimit";
  }
  if (command == "connectmany") {
    std::string text;
    unsigned port = 0, count = 0;
    in >> text >> port >> count;
    for (unsigned i = 0; i < count; ++i) {
      UniqueFd fd = Connect(text, static_cast<std::uint16_t>(port));
      if (!fd.Valid()) return "err connect " + std::to_string(i);
      connections[nextId++] = std::move(fd);
    }
    return "ok";
  }
  if (command == "acceptmany") {
    unsigned count = 0;
    in >> count;
    for (unsigned i = 0; i < count; ++i) {
      UniqueFd fd(::accept(listener.Get(), nullptr, nullptr));
      if (!fd.Valid()) return "err accept " + std::to_string(i);
      connections[nextId++] = std::move(fd);
    }
    return "ok";
  }
  return "err unknown command";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << Run(line) << std::endl;
  }
  return 0;
}
