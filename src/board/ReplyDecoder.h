#pragma once

#include "board/BoardTable.h"
#include "board/Reading.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace envpanel {

// What one receive event writes into the window. Empty fields leave their boxes as
// they are.
struct DecodedReply {
    // The value boxes' texts, one a quantity of the table, as windowText gives
    // them: temperature and humidity in hundredths ("23.45"), illuminance and
    // CO2 as whole numbers ("450").
    std::vector<std::optional<std::string>> values =
        std::vector<std::optional<std::string>>(BoardTable::standard().size());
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

// Whether a measurement's value boxes' texts are made: a window shows them, a
// program that prints the reading's own texts leaves them empty.
enum class ValueTexts {
    Made,
    Skipped,
};

// Decodes a reply by the kind awaited (the window's ReplyMode): bytes in, values
// out. Never fails: bytes that cannot be a valid frame of that kind give an
// untrusted, empty result. Which bytes are the reply to the request in flight
// is ReplyMatcher's to say, and nobody else's. A measurement's registers are
// the quantities of table.
DecodedReply decodeReply(short replyMode, std::span<const std::uint8_t> reply,
                         const BoardTable &table = BoardTable::standard(), ValueTexts texts = ValueTexts::Made);

// The main window's texts of the board's temperature or humidity register
// (0xFFFF reads as 0, above 20000 negative, hundredths), and of its illuminance
// or CO2 register (0xFFFF reads as 0, else unscaled).
std::string scaledRegisterText(std::uint16_t value);
std::string wholeRegisterText(std::uint16_t value);

} // namespace envpanel
