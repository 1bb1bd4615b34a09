// Dotted IPv4 text: the writer and the reader.
#include "platform/dotted_address.h"

#include <charconv>
#include <cstring>

namespace quorvex::platform {

std::string DottedText(std::uint32_t value) {
  std::string text;
  text.reserve(15);  // "255.255.255.255": no allocation beyond the string's own buffer
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned octet = (value >> shift) & 0xFF;
    // The tens digit is taken modulo 10, so a zero inside an octet is kept: 205 gives '2', '0',
    // '5', while 5 gives "5" alone.
    if (octet >= 100) text += static_cast<char>('0' + octet / 100);
    if (octet >= 10) text += static_cast<char>('0' + octet / 10 % 10);
    text += static_cast<char>('0' + octet % 10);
    if (shift > 0) text += '.';
  }
  return text;
}

std::optional<std::uint32_t> ParseDottedText(std::string_view text) {
  std::uint32_t result = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // Capping at three digits keeps from_chars within range and rejects "0255", though "010"
    // passes as 10.
    if (digits == 0 || digits > 3) return std::nullopt;
    unsigned number = 0;
    // The span holds one to three decimal digits only, so this parse cannot fail.
    std::from_chars(text.data(), text.data() + digits, number);
    if (number > 255) return std::nullopt;
    result = result << 8 | number;
    text.remove_prefix(digits);
  }
  // Leftover text such as ".5" or a blank after the fourth octet rejects the whole address.
  if (!text.empty()) return std::nullopt;
  return result;
}

std::uint32_t FromNetworkOrder(std::uint32_t network_order) noexcept {
  unsigned char octets[4];
  // Copying out the bytes as they lie in memory makes octets[0] the first octet whatever the
  // host's byte order.
  std::memcpy(octets, &network_order, sizeof octets);
  return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
         std::uint32_t{octets[2]} << 8 | octets[3];
}

std::uint32_t ToNetworkOrder(std::uint32_t value) noexcept {
  const unsigned char octets[4] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  std::uint32_t network_order;
  std::memcpy(&network_order, octets, sizeof network_order);
  return network_order;
}

}  // namespace quorvex::platform
