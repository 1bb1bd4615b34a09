// Peers for the live tests: the conn_peer helper copied under distinctive names into a temporary
// folder, each started as a child process that holds loopback connections on command.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/posix/child_process.h"
#include "tests/support/temp_folder.h"

namespace quorvex::testing {

// Copies the peer helper to `folder`/`name` and returns the copy's path.
std::string CopyPeer(const TempFolder& folder, const std::string& name);

// The number after "ok" in a peer's answer (field `index`, 0 for the first); throws on "err".
unsigned AnswerField(const std::string& answer, int index = 0);

}  // namespace quorvex::testing
