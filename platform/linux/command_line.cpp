// POSIX systems hand over arguments as the bytes the caller gave; file names are UTF-8 here.
#include "platform/command_line.h"

namespace quorvex::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

StandardStreams::StandardStreams() = default;

StandardStreams::~StandardStreams() = default;

}  // namespace quorvex::platform
