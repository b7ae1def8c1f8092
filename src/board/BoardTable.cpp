/*
 * Describes the board's four quantities and turns a raw 16-bit register into a number or a text.
 * Both ways go through steps, which settles the missing sensor and the sign, and only then are
 * decimals applied. The text is built from integers alone, so it carries no floating-point
 * rounding and no locale.
 */
#include "board/BoardTable.h"

#include <algorithm>
#include <iterator>

namespace envpanel {

namespace {

// A negative register counts down from 65536.
constexpr std::int32_t negativeOffset = 65536;

// Decimals of 0 or less give 1; 9 is the most whose power fits in 32 bits.
std::int32_t powerOfTen(int decimals)
{
    std::int32_t p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    return p;
}

} // namespace

const BoardTable &BoardTable::standard()
{
    static const BoardTable table({
        {0, "温度", "℃", "温度值", "℃", "temperature", "°C", 2, 20000, "temperature_c",
         "envpanel_temperature_celsius", "temperature"},
        {1, "湿度", "%RH", "湿度值", "%RH", "humidity", "%RH", 2, 20000, "humidity_rh", "envpanel_humidity_percent",
         "humidity"},
        {2, "光照度", "LUX", "光照度", "LUX   若量程为20W时，此值需乘以10为真实值", "illuminance", "lx", 0,
         std::nullopt, "illuminance_lux", "envpanel_illuminance_lux", "illuminance"},
        {3, "二氧化碳", "PPM", "二氧化碳", "PPM", "CO2", "ppm", 0, std::nullopt, "co2_ppm", "envpanel_co2_ppm", "co2"},
    });
    return table;
}

std::optional<std::int32_t> steps(const Quantity &quantity, std::uint16_t raw)
{
    // Must come before the sign rule, which would turn 65535 into -1 and show a missing sensor as
    // -0.01.
    if (raw == notFittedRaw)
        return std::nullopt;
    // With a limit of 20000, register 20000 stays 20000 steps, while 65486 becomes -50, which is
    // -0.50 at two decimals.
    if (quantity.negativeAbove && raw > *quantity.negativeAbove)
        return std::int32_t(raw) - negativeOffset;
    return std::int32_t(raw);
}

std::optional<double> value(const Quantity &quantity, std::uint16_t raw)
{
    const std::optional<std::int32_t> s = steps(quantity, raw);
    if (!s)
        return std::nullopt;
    return valueOfSteps(quantity, *s);
}

double valueOfSteps(const Quantity &quantity, std::int32_t steps)
{
    return double(steps) / powerOfTen(quantity.decimals);
}

std::string stepsText(const Quantity &quantity, std::int32_t steps)
{
    // Written from the last digit back into one buffer: a reading's line sets
    // one of these a quantity every cycle.
    char buffer[64];
    char *at = std::end(buffer);
    // Widened before the sign is dropped, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    std::uint64_t magnitude = steps < 0 ? std::uint64_t(-std::int64_t(steps)) : std::uint64_t(steps);
    // Keeps the text within the buffer: at most 32 decimals, a point, ten digits and a sign.
    const int decimals = std::clamp(quantity.decimals, 0, 32);
    for (int i = 0; i < decimals; ++i) {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0)
        *--at = '.';
    // Runs at least once so that a digit stands before the point: -50 steps writes "50", ".", "0"
    // and "-" backwards, giving "-0.50".
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (steps < 0)
        *--at = '-';
    return std::string(at, std::end(buffer));
}

std::string text(const Quantity &quantity, std::uint16_t raw)
{
    const std::optional<std::int32_t> s = steps(quantity, raw);
    return s ? stepsText(quantity, *s) : std::string();
}

std::string windowText(const Quantity &quantity, std::uint16_t raw)
{
    return stepsText(quantity, steps(quantity, raw).value_or(0));
}

} // namespace envpanel
