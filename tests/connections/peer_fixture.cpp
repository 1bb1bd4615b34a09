// Copies of the peer helper in a temporary folder.
#include "tests/connections/peer_fixture.h"

#include <sstream>
#include <stdexcept>

namespace quorvex::testing {

namespace fs = std::filesystem;

// Copies the peer helper to folder/name and returns the path as text, ready to start as a child
// process.
std::string CopyPeer(const TempFolder& folder, const std::string& name) {
  const fs::path copy = folder.Path() / name;
  CopyProgram(QUORVEX_CONN_PEER, copy);
  return copy.string();
}

// The first word must be "ok"; then index+1 numbers are read and the last is returned: for "ok 5
// 6", index 1 gives 6. A missing number throws.
unsigned AnswerField(const std::string& answer, int index) {
  std::istringstream in(answer);
  std::string status;
  in >> status;
  if (status != "ok") throw std::runtime_error("peer answered: " + answer);
  unsigned value = 0;
  for (int i = 0; i <= index; ++i) {
    if (!(in >> value)) throw std::runtime_error("short answer: " + answer);
  }
  return value;
}

}  // namespace quorvex::testing
