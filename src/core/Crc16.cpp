#include "core/Crc16.h"

#include <array>

namespace envpanel {

namespace {

// The reflected polynomial 0xA001 a byte at a time: what eight shifts of the
// register give for each value of its low byte.
constexpr std::array<std::uint16_t, 256> crcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint16_t crc = std::uint16_t(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x0001) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
        table[value] = crc;
    }
    return table;
}();

} // namespace

std::uint16_t crc16Modbus(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes)
        crc = std::uint16_t((crc >> 8) ^ crcTable[(crc ^ byte) & 0xFF]);
    return crc;
}

bool checksumHolds(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 3)
        return false;
    const std::size_t body = frame.size() - 2;
    const std::uint16_t crc = crc16Modbus(frame.first(body));
    return frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
}

} // namespace envpanel
