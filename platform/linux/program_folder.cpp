// ProgramFolder from /proc/self/exe, which the kernel keeps as the resolved path of the image
// (proc(5)), whatever the working folder or the name the program was started by.
#include "platform/program_folder.h"

#include <unistd.h>

#include <vector>

namespace quorvex::platform {

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      const auto slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      path.resize(slash + 1);
      return path;
    }
    buffer.resize(buffer.size() * 2);  // readlink truncates silently: retry with more room
  }
}

}  // namespace quorvex::platform
