// The folder that holds the running program's executable.
#pragma once

#include <string>

namespace quorvex::platform {

// The folder of the running executable, symlinks resolved, ending in the system's separator ("/",
// on Windows "\"). Empty when the system cannot tell.
std::string ProgramFolder();

}  // namespace quorvex::platform
