#pragma once

#include <cstdint>
#include <span>

namespace envpanel {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final xor.
// On the line the low-order byte goes first.
std::uint16_t crc16Modbus(std::span<const std::uint8_t> bytes);

// True when the last two bytes of frame are the checksum of the bytes before them
// (low-order byte first). A frame of fewer than three bytes never holds.
bool checksumHolds(std::span<const std::uint8_t> frame);

} // namespace envpanel
