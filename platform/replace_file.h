// Writing a whole file so that its target is either replaced by the complete new contents or
// left exactly as it was: a full disk, a file size limit or a crash midway never leaves a cut
// file, and what the path names (a folder, a device) is never written to or removed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::platform {

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it to the disk and
// renames it over `path`. An existing `path` must be a regular file or a link to one (the link
// itself is then replaced); the new file keeps its permission bits, a file new to `path` gets
// the usual ones (0666 less the umask). Returns nothing on
// success, else the reason, with nothing changed and no temporary file left.
std::optional<std::string> ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace quorvex::platform
