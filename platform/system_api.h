// How the core declares entry points that the operating system may provide itself, so that the
// system's own function can be bound to such a pointer: its calling convention (the Windows API's
// __stdcall, which differs from the default one on 32-bit x86; nothing elsewhere) and its 32-bit
// integer flag type (BOOL), whose size a C++ bool does not have.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define QUORVEX_SYSTEM_API __stdcall
#else
#define QUORVEX_SYSTEM_API
#endif

namespace quorvex::platform {

// A flag as the system's functions take it: zero is false, anything else true.
using SystemFlag = std::int32_t;

}  // namespace quorvex::platform
