#pragma once

#include "board/Reading.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace envpanel {

// What one receive event writes into the window. Empty fields leave their boxes as
// they are.
struct DecodedReply {
    // Texts of txtValue(0) to txtValue(3): temperature and humidity in hundredths
    // ("23.45"), illuminance and CO2 as whole numbers ("450").
    std::array<std::optional<std::string>, 4> values;
    // The same registers unscaled, with the board that sent them.
    std::optional<Reading> reading;
    // Decimal text of the board's address, for txtSetID(0) and txtStationID.
    std::optional<std::string> address;
    // The eleven bytes of device-information text, one character per byte.
    std::optional<std::string> deviceInfo;
    // False when the reply was awaited whole (a register read or the device
    // information) but its checksum, length or function code do not hold: then
    // nothing is decoded and the link lamp does not turn green.
    bool trusted = true;
};

// Decodes a reply by the kind awaited (the window's ReplyMode). Never fails:
// bytes that cannot be a valid reply give an untrusted, empty result. With the
// request whose reply is awaited, a register-read or device-information reply
// must also come from the address asked, with the function code asked: another
// board's answer is no reading of this one. The address kinds are decoded as
// given: which bytes are the reply asked for is ReplyMatcher's to say.
DecodedReply decodeReply(short replyMode, std::span<const std::uint8_t> reply,
                         std::span<const std::uint8_t> request = {});

// Temperature and humidity (registers 0 and 1) come scaled by 100 and show two
// decimals; illuminance and CO2 come unscaled and show none.
inline constexpr std::size_t scaledRegisters = 2;
constexpr int registerDecimals(std::size_t index)
{
    return index < scaledRegisters ? 2 : 0;
}

// Text of a temperature or humidity register: 0xFFFF reads as 0, registers above
// 20000 are negative in two's complement, hundredths with two decimals.
std::string scaledRegisterText(std::uint16_t value);
// Text of an illuminance or CO2 register: 0xFFFF reads as 0, else unscaled.
std::string wholeRegisterText(std::uint16_t value);
// Text of register index (0 temperature, 1 humidity, 2 illuminance, 3 CO2) as
// its box shows it.
std::string registerText(std::size_t index, std::uint16_t value);
// The same for a reading; empty where the reply carried fewer registers.
std::string registerText(const Reading &reading, std::size_t index);

} // namespace envpanel
