// Copies of the helper program under unique names.
#include "helper_program.h"

#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace quorvex::test {

void CopyHelperTo(const std::filesystem::path& target) {
  testing::CopyProgram(QUORVEX_PROCESS_TEST_HELPER, target);
}

std::string UniqueImageName(const std::string& prefix) {
  static int counter = 0;
  return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace quorvex::test
