// The simple Unicode lower-case mapping of one code point, by the system's full case tables
// whatever locale the user runs (glibc's C.UTF-8; the invariant locale on Windows).
#pragma once

namespace quorvex::platform {

// The code point itself when it has no lower case, or when the system has no case tables.
char32_t SimpleLowerCase(char32_t cp) noexcept;

}  // namespace quorvex::platform
