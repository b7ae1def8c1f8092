#pragma once

#include <array>
#include <cstdint>

namespace envpanel {

// The six bytes of a request before its checksum: address, function code and four
// data bytes. Every request kind's head is built here and nowhere else.
using RequestHead = std::array<std::uint8_t, 6>;
// A whole request frame: the head, then the checksum low byte first at 6 and 7.
using RequestFrame = std::array<std::uint8_t, 8>;

// Register read: function code as given, start register low byte at 3, count at 5.
RequestHead measurementHead(std::uint8_t station, std::uint8_t function,
                            std::uint8_t startRegister, std::uint8_t registerCount);
// Write the new address into register 0x0B00 of the board at the present address.
RequestHead addressChangeHead(std::uint8_t presentAddress, std::uint8_t newAddress);
// Function 3, one register at 0x0000, always sent to address 250: FA 03 00 00 00 01.
RequestHead addressReadHead();
// The board's function 0x26 with 00 00 00 05.
RequestHead deviceInfoHead(std::uint8_t station);
// Function 5, write single coil.
RequestHead coilWriteHead(std::uint8_t station, std::uint8_t coilHigh, std::uint8_t coilLow,
                          std::uint8_t valueHigh, std::uint8_t valueLow);

// The head with its checksum at 6 and 7.
RequestFrame withChecksum(const RequestHead &head);

// Bytes the board answers a register read of count registers with: 2 * count + 5.
constexpr int measurementReplyLength(int registerCount) { return 2 * registerCount + 5; }
// The board's device-information reply: ADDR 26 0B, eleven characters, checksum.
constexpr int deviceInfoReplyLength = 16;
// The address replies are taken as soon as six bytes are in.
constexpr int addressReplyThreshold = 6;
constexpr int coilReplyThreshold = 6;

} // namespace envpanel
