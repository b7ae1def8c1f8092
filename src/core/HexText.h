#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace envpanel {

// Two upper-case hex digits, leading zero below 16: 0x0A gives "0A".
std::string byteHex(std::uint8_t byte);

// Request text: each byte followed by one space ("01 03 ... 09 "), 3 * n characters.
std::string requestHexText(std::span<const std::uint8_t> bytes);

// Receive text: one space before each byte (" 01 03 ... F2"), 3 * n characters.
std::string receiveHexText(std::span<const std::uint8_t> bytes);

} // namespace envpanel
