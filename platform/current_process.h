// The identifier of the running process (GetCurrentProcessId).
#pragma once

#include <cstdint>

namespace quorvex::platform {

std::uint32_t GetCurrentProcessId() noexcept;

}  // namespace quorvex::platform
