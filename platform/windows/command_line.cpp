// The arguments from the wide command line (CommandLineToArgvW splits it by the same rules as the
// C runtime), and the standard streams switched to binary with _setmode.
#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "platform/command_line.h"
#include "platform/windows/wide_text.h"

namespace quorvex::platform {
namespace {

struct LocalFreer {
  void operator()(wchar_t** block) const noexcept { ::LocalFree(block); }
};

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreer> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (wide == nullptr) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(NarrowToUtf8(wide.get()[i]));
  return arguments;
}

StandardStreams::StandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Without a console the output code page is 0 and nothing changes.
  const UINT previous = ::GetConsoleOutputCP();
  if (previous != 0 && previous != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    previousOutputCodePage_ = previous;
  }
}

StandardStreams::~StandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (previousOutputCodePage_ != 0) ::SetConsoleOutputCP(previousOutputCodePage_);
}

}  // namespace quorvex::platform
