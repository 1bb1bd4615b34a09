// The subcommands of quorvex-cli. Each takes the arguments after its name and returns the exit
// status.
#pragma once

#include <span>
#include <string_view>

namespace quorvex::cli {

using Args = std::span<const std::string_view>;

int RunConnections(Args args);  // no subcommand: one refresh, printed
int RunLookup(Args args);
int RunDbInfo(Args args);
int RunDump(Args args);
int RunBuildDb(Args args);

}  // namespace quorvex::cli
