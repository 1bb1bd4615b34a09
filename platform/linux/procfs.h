// Readers of /proc that take the root of the tree, so that tests can run them over a fixture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_list.h"

namespace quorvex::platform {

inline constexpr const char* kProcRoot = "/proc";

std::optional<std::vector<ProcessRecord>> ListProcessesIn(const std::string& proc_root);
std::string ProcessImagePathIn(const std::string& proc_root, std::uint32_t pid);

// Field 22 of <proc_root>/<pid>/stat (start time in clock ticks after boot); nothing when the
// file cannot be read or parsed.
std::optional<std::uint64_t> ProcessStartTimeIn(const std::string& proc_root, std::uint32_t pid);

// The start time in the text of a stat file: the process's name (field 2) may hold blanks and
// parentheses, so the fields are counted from its last ')'.
std::optional<std::uint64_t> ParseStartTime(std::string_view stat);

// The image name for the target of an exe link: its file name, less the " (deleted)" that the
// kernel appends when the file has been unlinked. `unlinked` says whether the kernel added it;
// a file may be named "x (deleted)" in its own right.
std::string ImageNameFromExeTarget(std::string_view target, bool unlinked);

}  // namespace quorvex::platform
