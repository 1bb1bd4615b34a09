// TEMPORARY: replaced by the real subcommand while the tree is being built up.
#include <stdexcept>

#include "cli/commands.h"

namespace quorvex::cli {

int RunLookup(Args) {
  throw std::runtime_error("not built yet");
}

}  // namespace quorvex::cli
