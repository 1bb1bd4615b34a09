// Bounds of the HTTP fetch: the echo service answers one address, so a longer body is either a
// mistake or hostile and must not exhaust memory.
#pragma once

#include <cstddef>

namespace quorvex::net {

// A body is cut after this many bytes and its transfer stopped; the bytes up to the cut are the
// answer, as they are when a transfer fails part-way.
inline constexpr std::size_t kMaxHttpBodyBytes = 64 * 1024;

}  // namespace quorvex::net
