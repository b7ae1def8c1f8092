#pragma once

#include <array>
#include <cstdint>

namespace envpanel {

// A request frame: address, function code, four data bytes, checksum low byte
// first at 6 and 7.
using RequestFrame = std::array<std::uint8_t, 8>;

// Positions 0 to 5 as given, checksum over them at 6 and 7.
RequestFrame makeRequest(std::uint8_t address, std::uint8_t function, std::uint8_t d2,
                         std::uint8_t d3, std::uint8_t d4, std::uint8_t d5);

// Register read: function code as given, start register low byte at 3, count at 5.
RequestFrame measurementRequest(std::uint8_t station, std::uint8_t function,
                                std::uint8_t startRegister, std::uint8_t registerCount);
// Write the new address into register 0x0B00 of the board at the present address.
RequestFrame addressChangeRequest(std::uint8_t presentAddress, std::uint8_t newAddress);
// Function 3, one register at 0x0000, always sent to address 250: FA 03 00 00 00 01 91 81.
RequestFrame addressReadRequest();
// The board's function 0x26 with 00 00 00 05.
RequestFrame deviceInfoRequest(std::uint8_t station);
// Function 5, write single coil.
RequestFrame coilWriteRequest(std::uint8_t station, std::uint8_t coilHigh, std::uint8_t coilLow,
                              std::uint8_t valueHigh, std::uint8_t valueLow);

// Bytes the board answers a register read of count registers with: 2 * count + 5.
constexpr int measurementReplyLength(int registerCount) { return 2 * registerCount + 5; }
// The board's device-information reply: ADDR 26 0B, eleven characters, checksum.
constexpr int deviceInfoReplyLength = 16;
// The address replies are taken as soon as six bytes are in.
constexpr int addressReplyThreshold = 6;
constexpr int coilReplyThreshold = 6;

} // namespace envpanel
