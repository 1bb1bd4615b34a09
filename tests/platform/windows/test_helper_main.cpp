// Helper program of the Windows-layer tests. "lock KEY": takes the single-instance lock named KEY
// and prints "held", "other" or "unavailable"; "wait": prints "ready". Either way it then runs
// until its standard input closes, and ends with exit code 7.
#include <windows.h>

#include <cstdio>
#include <string_view>

#include "platform/instance_lock.h"

namespace {

void WaitForInputToClose() {
  char byte;
  DWORD read = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "lock") {
    using quorvex::platform::TInstanceLock;
    const TInstanceLock lock(argv[2]);
    std::puts(lock.State() == TInstanceLock::TState::Held          ? "held"
              : lock.State() == TInstanceLock::TState::HeldByOther ? "other"
                                                                   : "unavailable");
    std::fflush(stdout);
    WaitForInputToClose();
    return 7;
  }
  if (argc == 2 && std::string_view(argv[1]) == "wait") {
    std::puts("ready");
    std::fflush(stdout);
    WaitForInputToClose();
    return 7;
  }
  return 2;
}
