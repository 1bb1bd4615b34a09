// The command line and standard streams of a console program as the portable code expects them:
// arguments in UTF-8 (README.md), and standard input, output and error that pass bytes unchanged,
// so that a program's output is the same bytes on every system.
#pragma once

#include <string>
#include <vector>

namespace quorvex::platform {

// The arguments after the program's name, in UTF-8. Windows hands `argv` over in the ANSI code
// page, which cannot hold every file name, so there they come from the wide command line.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// While an object lives, the standard streams are binary (Windows writes no "\r" before "\n" and
// reads no "\r\n" as "\n" in them) and a console shows the UTF-8 that the program writes (its
// output code page is UTF-8; the previous one comes back at the end). Nothing to do on POSIX
// systems, whose streams are bytes already.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  unsigned previousOutputCodePage_ = 0;  // 0: not changed
};

}  // namespace quorvex::platform
