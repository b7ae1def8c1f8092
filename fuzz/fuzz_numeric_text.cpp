// The operator's field texts: any text must either be refused with a message or
// give values in their ranges, and the roundings must agree with each other.
#include "core/NumericText.h"
#include "board/FieldChecks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace envpanel;

namespace {

// Calls abort rather than assert, so a broken rule stops the run in a build with NDEBUG as well.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Holds the parser, both roundings and asByte against one another for a single text, so no
// expected value has to be known beforehand.
void checkRoundings(std::string_view text)
{
    const std::optional<double> value = parseNumeric(text);
    const std::optional<std::int64_t> down = roundedDown(text);
    const std::optional<std::int64_t> nearest = roundedToNearest(text);
    // Text that is not a number must fail in both roundings too. A number may still have no
    // rounding, because it can lie beyond the 32-bit range, so the reverse is not required.
    if (!value) {
        require(!down && !nearest);
        return;
    }
    require(std::isfinite(*value));
    if (down) {
        require(*down >= INT32_MIN && *down <= INT32_MAX);
        // This is floor, not truncation: -0.5 must give -1, as 0 would lie above the value.
        require(double(*down) <= *value && *value < double(*down) + 1.0);
    }
    if (nearest) {
        require(*nearest >= INT32_MIN && *nearest <= INT32_MAX);
        // A tie such as 2.5 may go to 2 or 3; both are exactly 0.5 away, so the tie rule is left
        // open here.
        require(std::fabs(*value - double(*nearest)) <= 0.5);
    }
    if (down && nearest)
        require(*down <= *nearest && *nearest <= *down + 1);
    // A missing rounding goes in as it is and must come out as no byte, just like -1 or 256.
    const std::optional<std::uint8_t> byte = asByte(down);
    require(byte.has_value() == (down && *down >= 0 && *down <= 255));
    if (byte)
        require(*byte == *down);
}

template <typename T>
void requireEither(const Checked<T> &checked)
{
    // Exactly one of the two is set: a value with a message fails, and so does a refusal that says
    // nothing.
    require(checked.value.has_value() == checked.message.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    checkRoundings(input);

    // Line breaks split the input into the window's fields.
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    // Always ends with four fields, so the indexing below needs no check. Once the breaks run out,
    // from stays at the end and the remaining fields are empty: "1\n3" gives "1", "3", "", "".
    // Text after a fourth break is not used as a field.
    while (fields.size() < 4) {
        const std::size_t to = input.find('\n', from);
        fields.push_back(input.substr(from, to == std::string_view::npos ? input.npos : to - from));
        if (to == std::string_view::npos)
            from = input.size();
        else
            from = to + 1;
    }
    for (const std::string_view field : fields)
        checkRoundings(field);

    const Checked<MeasurementBytes> measurement =
        checkMeasurementFields({std::string(fields[0]), std::string(fields[1]),
                                std::string(fields[2]), std::string(fields[3])});
    requireEither(measurement);
    if (measurement.value)
        require(measurement.value->registerCount >= 1 && measurement.value->registerCount <= 10);

    const Checked<AddressChangeBytes> change = checkAddressChange(fields[0], fields[1]);
    requireEither(change);
    if (change.value) {
        // No upper bound is needed for the present address, since its byte already ends at 255.
        require(change.value->presentAddress >= 1);
        require(change.value->newAddress >= 1 && change.value->newAddress <= 250);
    }

    const Checked<std::uint8_t> station = checkDeviceInfoStation(input);
    requireEither(station);
    require(station.value || station.message == messages::stationFormat);

    const Checked<int> period = checkTimerPeriod(input);
    requireEither(period);
    if (period.value)
        require(*period.value >= 50 && *period.value <= 60001);
    return 0;
}
