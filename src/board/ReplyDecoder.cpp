#include "board/ReplyDecoder.h"

#include "core/Crc16.h"
#include "board/ReplyMode.h"
#include "board/Request.h"

#include <utility>

namespace envpanel {

namespace {

DecodedReply untrusted()
{
    DecodedReply decoded;
    decoded.trusted = false;
    return decoded;
}

// Checksum over the first length bytes, found low byte first right after them.
bool checksumAt(std::span<const std::uint8_t> reply, std::size_t length)
{
    return reply.size() >= length + 2 && checksumHolds(reply.first(length + 2));
}

DecodedReply decodeMeasurement(std::span<const std::uint8_t> reply, const BoardTable &table)
{
    if (reply.size() < 3)
        return untrusted();
    const std::size_t byteCount = reply[2];
    const std::size_t frameLength = 3 + byteCount + 2;
    // An exception reply (function | 0x80) carries no registers.
    if (reply.size() < frameLength || (reply[1] & 0x80) != 0 || !checksumAt(reply, 3 + byteCount))
        return untrusted();

    DecodedReply decoded;
    decoded.values.assign(table.size(), std::nullopt);
    Reading reading(table.size());
    reading.station = reply[0];
    const std::size_t registers = byteCount / 2;
    // Registers that no quantity names have no box.
    for (std::size_t q = 0; q < table.size(); ++q) {
        const std::size_t k = table[q].registerOffset;
        if (k >= registers)
            continue;
        const auto value = static_cast<std::uint16_t>((reply[3 + 2 * k] << 8) | reply[4 + 2 * k]);
        reading.registers[q] = value;
        decoded.values[q] = windowText(table[q], value);
    }
    decoded.reading = std::move(reading);
    return decoded;
}

DecodedReply decodeDeviceInfo(std::span<const std::uint8_t> reply)
{
    constexpr std::size_t textStart = deviceInfoTextStart;
    constexpr std::size_t textLength = deviceInfoTextLength;
    if (!checksumAt(reply, textStart + textLength))
        return untrusted();
    DecodedReply decoded;
    decoded.deviceInfo = std::string(reply.begin() + textStart, reply.begin() + textStart + textLength);
    return decoded;
}

} // namespace

DecodedReply decodeReply(short replyMode, std::span<const std::uint8_t> reply, const BoardTable &table)
{
    switch (replyMode) {
    case MeasurementReply:
        return decodeMeasurement(reply, table);
    case AddressChangeReply: {
        // The board answers with the new address at 3. Standard firmware echoes
        // the write instead: register 0B 00, the address at 5. No address is 0.
        DecodedReply decoded;
        if (reply.size() >= 6 && reply[3] == 0)
            decoded.address = std::to_string(reply[5]);
        else if (reply.size() >= 4)
            decoded.address = std::to_string(reply[3]);
        return decoded;
    }
    case AddressReadReply: {
        // The board answers from its own address.
        DecodedReply decoded;
        if (!reply.empty())
            decoded.address = std::to_string(reply[0]);
        return decoded;
    }
    case DeviceInfoReply:
        return decodeDeviceInfo(reply);
    default:
        return {};
    }
}

std::string scaledRegisterText(std::uint16_t value)
{
    return windowText(BoardTable::standard()[0], value);
}

std::string wholeRegisterText(std::uint16_t value)
{
    return windowText(BoardTable::standard()[2], value);
}

} // namespace envpanel
