// Temporary folders and program copies for the tests: what is the same on every platform.
#include "tests/support/temp_folder.h"

#include <system_error>

namespace quorvex::testing {

namespace fs = std::filesystem;

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void CopyProgram(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to);
  fs::permissions(to, fs::perms::owner_all);
}

}  // namespace quorvex::testing
