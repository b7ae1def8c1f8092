#include "board-sim/BoardModel.h"

#include "core/Crc16.h"

#include <algorithm>

namespace envpanel {

namespace {

// Model and firmware version the board reports: exactly eleven characters.
constexpr char deviceInfoText[] = "EPB-4 V1.03";
static_assert(sizeof deviceInfoText - 1 == 11);

constexpr std::uint16_t addressRegister = 0x0B00;

struct Range
{
    std::int32_t low;
    std::int32_t high;
    std::int32_t step;
};

// Temperature and humidity in hundredths, illuminance in lux, CO2 in ppm: an indoor
// room that changes slowly.
constexpr std::array<Range, 4> ranges{{
    {1800, 3000, 4},
    {3000, 7000, 15},
    {0, 2000, 6},
    {400, 1500, 3},
}};

} // namespace

BoardModel::BoardModel(int address, std::uint32_t seed)
    : m_address(address), m_random(seed)
{
    m_registers[0] = 2250 + std::int32_t(m_random() % 200);
    m_registers[1] = 4500 + std::int32_t(m_random() % 1000);
    m_registers[2] = 300 + std::int32_t(m_random() % 200);
    m_registers[3] = 550 + std::int32_t(m_random() % 150);
}

void BoardModel::pinValues(const std::array<std::uint16_t, 4> &values)
{
    // Register 0 is signed on the line; keep the bit pattern as given.
    for (std::size_t i = 0; i < values.size(); ++i)
        m_registers[i] = values[i];
    m_pinned = true;
}

void BoardModel::drift()
{
    if (m_pinned)
        return;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Range &range = ranges[i];
        if (!m_changing) {
            std::uniform_int_distribution<std::int32_t> step(-range.step, range.step);
            m_registers[i] = std::clamp(m_registers[i] + step(m_random), range.low, range.high);
            continue;
        }
        // Up by 1 to range.step, from the top back to the bottom: a value comes
        // again only after a full sweep of its range, whoever else reads between.
        std::uniform_int_distribution<std::int32_t> step(1, range.step);
        const std::int32_t width = range.high - range.low + 1;
        m_registers[i] = range.low + (m_registers[i] - range.low + step(m_random)) % width;
    }
}

std::optional<std::vector<std::uint8_t>> BoardModel::answer(const std::array<std::uint8_t, 8> &request)
{
    const std::uint8_t station = request[0];
    const std::uint8_t function = request[1];
    const int word2 = (request[2] << 8) | request[3];
    const int word4 = (request[4] << 8) | request[5];
    const auto own = static_cast<std::uint8_t>(m_address);

    // Every board answers the address read at 250, whatever its own address.
    if (station == addressReadStation && function == 0x03 && word2 == 0 && word4 == 1) {
        std::vector<std::uint8_t> reply{own, 0x03, 0x02, 0x00, own};
        appendChecksum(reply);
        return reply;
    }
    if (station == 0 || station != own)
        return std::nullopt;

    switch (function) {
    case 0x03:
        if (word4 < 1 || word4 > registerCount || word2 + word4 > registerCount)
            return exceptionReply(own, function, 0x02);
        drift();
        return registerReply(word2, word4);
    case 0x05: {
        // Write single coil: the standard echo.
        std::vector<std::uint8_t> reply(request.begin(), request.end());
        return reply;
    }
    case 0x06: {
        if (m_keepsAddress)
            return std::nullopt;
        if (word2 != addressRegister)
            return exceptionReply(own, function, 0x02);
        if (request[4] != 0 || request[5] < 1 || request[5] > 250)
            return exceptionReply(own, function, 0x03);
        // The answer comes from the old address and carries the new one;
        // standard firmware echoes the write instead.
        const std::uint8_t newAddress = request[5];
        std::vector<std::uint8_t> reply{own, 0x06, 0x0B, newAddress};
        if (m_standardEcho)
            reply.assign(request.begin(), request.begin() + 6);
        appendChecksum(reply);
        m_address = newAddress;
        return reply;
    }
    case 0x26: {
        if (word2 != 0 || word4 != 5)
            return exceptionReply(own, function, 0x03);
        std::vector<std::uint8_t> reply{own, 0x26, 0x0B};
        reply.insert(reply.end(), deviceInfoText, deviceInfoText + 11);
        appendChecksum(reply);
        return reply;
    }
    default:
        return exceptionReply(own, function, 0x01);
    }
}

std::vector<std::uint8_t> BoardModel::registerReply(int start, int count) const
{
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(m_address), 0x03,
                                    static_cast<std::uint8_t>(2 * count)};
    for (int i = start; i < start + count; ++i) {
        // Two's complement on the line for a negative temperature.
        const auto word = static_cast<std::uint16_t>(m_registers[std::size_t(i)] & 0xFFFF);
        reply.push_back(static_cast<std::uint8_t>(word >> 8));
        reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    appendChecksum(reply);
    return reply;
}

std::vector<std::uint8_t> BoardModel::exceptionReply(std::uint8_t address, std::uint8_t function,
                                                     std::uint8_t code)
{
    std::vector<std::uint8_t> reply{address, static_cast<std::uint8_t>(function | 0x80), code};
    appendChecksum(reply);
    return reply;
}

void BoardModel::appendChecksum(std::vector<std::uint8_t> &frame)
{
    const std::uint16_t crc = envpanel::crc16Modbus(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

} // namespace envpanel
