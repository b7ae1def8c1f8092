/*
 * Turns the operator's texts into the bytes of a request or into the message for the first check
 * that fails. Each check parses, rounds by its field's own rule and then tests the range, so the
 * order of the tests decides which message appears when several fields are wrong. The results go
 * out through refused and accepted, which keep value and message exclusive.
 */
#include "board/FieldChecks.h"

#include "core/NumericText.h"

#include <cmath>

namespace envpanel {

namespace {

template <typename T>
Checked<T> refused(const char *message)
{
    return Checked<T>{std::nullopt, message};
}

template <typename T>
Checked<T> accepted(T value)
{
    return Checked<T>{value, {}};
}

} // namespace

Checked<MeasurementBytes> checkMeasurementFields(const MeasurementFields &fields)
{
    // Rounding comes before the range test, so 255.9 passes as 255 and -0.5 fails as -1.
    const std::optional<std::uint8_t> station = asByte(roundedDown(fields.station));
    if (!station)
        return refused<MeasurementBytes>(messages::stationFormat);
    const std::optional<std::uint8_t> function = asByte(roundedToNearest(fields.function));
    if (!function)
        return refused<MeasurementBytes>(messages::functionFormat);
    // Only the format is tested here. With a bad start register, a count of "abc" is reported
    // first, but a count of 11 gives way to the start register's message.
    if (!parseNumeric(fields.registerCount))
        return refused<MeasurementBytes>(messages::countFormat);
    const std::optional<std::uint8_t> start = asByte(roundedDown(fields.startRegister));
    if (!start)
        return refused<MeasurementBytes>(messages::startFormat);
    // Numeric but too large for an integer is out of range as well.
    const std::optional<std::int64_t> count = roundedDown(fields.registerCount);
    if (!count || *count < 1 || *count > 10)
        return refused<MeasurementBytes>(messages::countRange);
    return accepted(MeasurementBytes{*station, *function, *start, static_cast<std::uint8_t>(*count)});
}

Checked<AddressChangeBytes> checkAddressChange(std::string_view present, std::string_view next)
{
    const std::optional<double> presentValue = parseNumeric(present);
    if (!presentValue)
        return refused<AddressChangeBytes>(messages::presentAddressFormat);
    const std::optional<double> nextValue = parseNumeric(next);
    if (!nextValue)
        return refused<AddressChangeBytes>(messages::newAddressFormat);
    // Compared as whole doubles, so that values beyond any integer still fall on the
    // right side of each bound.
    const double presentWhole = std::floor(*presentValue);
    const double nextWhole = std::floor(*nextValue);
    // A present address of 0.5 rounds down to 0 and ends here, while -0.5 becomes -1 and goes on
    // to the last range test. A new address below 1, negative ones included, is refused here.
    if (presentWhole == 0.0 || nextWhole < 1.0)
        return refused<AddressChangeBytes>(messages::addressZero);
    if (nextWhole > 250.0)
        return refused<AddressChangeBytes>(messages::addressAbove);
    // Comes last, so a present address of 300 with a new address of 0 gets the message for zero.
    if (presentWhole < 0.0 || presentWhole > 255.0)
        return refused<AddressChangeBytes>(messages::presentAddressFormat);
    // Both are now whole and within a byte; converting a double outside the byte's range would be
    // undefined.
    return accepted(AddressChangeBytes{static_cast<std::uint8_t>(presentWhole),
                                       static_cast<std::uint8_t>(nextWhole)});
}

Checked<std::uint8_t> checkDeviceInfoStation(std::string_view station)
{
    const std::optional<std::uint8_t> byte = asByte(roundedToNearest(station));
    if (!byte)
        return refused<std::uint8_t>(messages::stationFormat);
    return accepted(*byte);
}

Checked<int> checkTimerPeriod(std::string_view text)
{
    const std::optional<std::int64_t> whole = roundedDown(text);
    // The limits apply to the value rounded down: 49.9 is refused although its nearest whole
    // number is 50.
    if (!whole || *whole < 50 || *whole > 60000)
        return refused<int>(messages::periodFormat);
    // In range once rounded down, so rounded to nearest is at most 60001.
    return accepted(static_cast<int>(*roundedToNearest(text)));
}

} // namespace envpanel
