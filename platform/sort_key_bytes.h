// A sort key of 32-bit elements as bytes: big-endian, so that byte order is element order.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::platform {

template <typename Elements>
std::string BigEndianSortKey(const Elements& elements) {
  std::string bytes;
  bytes.reserve(elements.size() * 4);
  for (const auto element : elements) {
    const auto value = static_cast<std::uint32_t>(element);
    bytes.push_back(static_cast<char>(value >> 24));
    bytes.push_back(static_cast<char>(value >> 16 & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8 & 0xFF));
    bytes.push_back(static_cast<char>(value & 0xFF));
  }
  return bytes;
}

}  // namespace quorvex::platform
