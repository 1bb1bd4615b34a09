// Whether a standard stream of the program is a terminal (a console on Windows): a person reads
// or types there, rather than another program.
#pragma once

namespace quorvex::platform {

enum class StandardStream { Input, Output };

bool IsTerminal(StandardStream stream) noexcept;

}  // namespace quorvex::platform
