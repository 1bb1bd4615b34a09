// Dotted IPv4 text, the one form in which the program writes and reads addresses: four decimal
// octets, first octet first, separated by dots. The location database's own reader keeps its
// rules for the texts a lookup is asked with (TQQWry::GetIPValue); everything else uses these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::platform {

// The text of `value` (first octet in the most significant byte), without leading zeros, as
// inet_ntoa writes it.
std::string DottedText(std::uint32_t value);

// Exactly four octets of one to three decimal digits each, 0 to 255, separated by single dots;
// nothing for any other text (signs, blanks, a fifth part, an empty part).
std::optional<std::uint32_t> ParseDottedText(std::string_view text);

// The value of an address held in network byte order (first octet at the lowest address), and
// back.
std::uint32_t FromNetworkOrder(std::uint32_t network_order) noexcept;
std::uint32_t ToNetworkOrder(std::uint32_t value) noexcept;

}  // namespace quorvex::platform
