// A private temporary folder on Windows: a random name under the user's own temporary folder,
// made with CreateDirectoryW, which fails rather than reuse a folder that is there already. The
// user's temporary folder is the user's alone, and the new folder inherits its access rights.
#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>

#include "tests/support/temp_folder.h"

namespace quorvex::testing {

TempFolder::TempFolder() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        base / (L"quorvex-test-" + std::to_wstring(random()) + std::to_wstring(random()));
    if (::CreateDirectoryW(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

}  // namespace quorvex::testing
