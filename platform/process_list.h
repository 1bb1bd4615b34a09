// The machine's processes as the operating system lists them, and the executable of a process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::platform {

struct ProcessRecord {
  std::uint32_t pid = 0;
  std::string image_name;  // file name of the executable, without a folder
  // Tells apart two processes that held the same PID one after the other.
  std::uint64_t start_time = 0;
};

// How this system's image names compare when processes are ended by name.
enum class ImageNameRules {
  // File names without case of the letters a to z, where "\" and ":" separate folders (the
  // Windows file system's rules).
  Windows,
  // File names are byte strings: case-sensitive, and "\", ":" and blanks are ordinary characters.
  Exact,
};
ImageNameRules SystemImageNameRules();

// Every process of the machine at one point in time, in the system's order. Nothing when the
// process list cannot be read at all.
std::optional<std::vector<ProcessRecord>> ListProcesses();

// Full path of the executable of `pid`; empty when it cannot be read.
std::string ProcessImagePath(std::uint32_t pid);

}  // namespace quorvex::platform
