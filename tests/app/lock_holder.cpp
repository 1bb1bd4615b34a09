// Helper process of the instance-lock tests: takes the lock in the places given on its command
// line, prints "held", "other" or "unavailable" and the lock file, then keeps the lock until its
// standard input closes. With a fourth argument it first starts that program (which inherits
// every descriptor not marked close-on-exec) and leaves it running.
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

#include "platform/instance_lock.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  using quorvex::platform::TInstanceLock;
  const TInstanceLock lock(argv[3], {argv[1], argv[2]});
  const char* state = lock.State() == TInstanceLock::TState::Held          ? "held"
                      : lock.State() == TInstanceLock::TState::HeldByOther ? "other"
                                                                           : "unavailable";
  if (argc > 4) {
    pid_t child = 0;
    char* childArgv[] = {argv[4], const_cast<char*>("30"), nullptr};
    if (posix_spawn(&child, argv[4], nullptr, nullptr, childArgv, environ) != 0) return 3;
    std::printf("%d ", static_cast<int>(child));
  }
  std::printf("%s %s\n", state, lock.Path().c_str());
  std::fflush(stdout);
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
