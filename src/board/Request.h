#pragma once

#include <array>
#include <cstdint>

namespace envpanel {

// The six bytes of a request before its checksum: address, function code and four
// data bytes. Every request kind's head is built here and nowhere else.
using RequestHead = std::array<std::uint8_t, 6>;
// A whole request frame: the head, then the checksum low byte first at 6 and 7.
using RequestFrame = std::array<std::uint8_t, 8>;

// The board's function codes. The simulated board and the test peers keep their
// own: they check these.
namespace function {
inline constexpr std::uint8_t readRegisters = 0x03; // measurements and the address read
inline constexpr std::uint8_t writeCoil = 0x05;
inline constexpr std::uint8_t writeRegister = 0x06; // the address change
inline constexpr std::uint8_t deviceInfo = 0x26;
// Set in the function code of a reply that refuses the request.
inline constexpr std::uint8_t exceptionFlag = 0x80;
} // namespace function

// The board keeps its address in register 0x0B00; its answer to the change
// carries the high byte at 2.
inline constexpr std::uint8_t addressRegisterHigh = 0x0B;

// Every board answers the address read at 250, whatever its own address.
inline constexpr std::uint8_t addressReadStation = 0xFA;
// The addresses a board can be given.
inline constexpr int lowestStation = 1;
inline constexpr int highestStation = 250;

// The kinds of request whose reply a master awaits.
enum class RequestKind { Measurement, AddressChange, AddressRead, DeviceInfo, CoilWrite };

// A request as it goes on the line, with the kind of reply it awaits.
struct Request {
    RequestKind kind = RequestKind::Measurement;
    RequestFrame frame{};
};

// Register read: function code as given, start register low byte at 3, count at 5.
RequestHead measurementHead(std::uint8_t station, std::uint8_t function,
                            std::uint8_t startRegister, std::uint8_t registerCount);
// Write the new address into register 0x0B00 of the board at the present address.
RequestHead addressChangeHead(std::uint8_t presentAddress, std::uint8_t newAddress);
// One register at 0x0000, always sent to address 250: FA 03 00 00 00 01.
RequestHead addressReadHead();
// The board's device-information function with 00 00 00 05.
RequestHead deviceInfoHead(std::uint8_t station);
// Write single coil.
RequestHead coilWriteHead(std::uint8_t station, std::uint8_t coilHigh, std::uint8_t coilLow,
                          std::uint8_t valueHigh, std::uint8_t valueLow);

// The head with its checksum at 6 and 7.
RequestFrame withChecksum(const RequestHead &head);
// The request of this kind with this head.
Request makeRequest(RequestKind kind, const RequestHead &head);

// The layout of the board's replies. Every reply ends in two checksum bytes.
inline constexpr int checksumLength = 2;
// A byte count is one byte: more registers than this cannot be answered.
inline constexpr int maxRegisters = 125;
// Bytes the board answers a register read of count registers with: address,
// function, byte count, two bytes a register, checksum.
constexpr int measurementReplyLength(int registerCount) { return 2 * registerCount + 5; }
// The board's device-information reply: ADDR 26 0B, eleven characters, checksum.
inline constexpr int deviceInfoTextStart = 3;
inline constexpr int deviceInfoTextLength = 11;
inline constexpr int deviceInfoReplyLength = deviceInfoTextStart + deviceInfoTextLength + checksumLength;
// The board's answer to an address change: present address, 06 0B, new address,
// checksum.
inline constexpr int addressChangeReplyLength = 6;
// The answer to the address read: address, 03, byte count 2, one register, checksum.
inline constexpr int addressReadReplyLength = 7;
// Standard firmware answers the address change with the echo of the write.
inline constexpr int addressChangeEchoLength = 8;
// The coil write is answered with the standard echo of the request.
inline constexpr int coilWriteReplyLength = 8;
// The coil write is armed at six bytes, two short of the standard echo.
inline constexpr int coilReplyThreshold = 6;
// A refusal: station, function | 0x80, exception code, checksum.
inline constexpr int exceptionReplyLength = 5;

// The length of the reply the board gives to request; 0 when no reply can
// answer it (a register read of more registers than a byte count can hold).
int replyLength(const Request &request);
// The longest reply that may answer request: the reply window waits for it.
int longestReplyLength(const Request &request);

} // namespace envpanel
