#include "core/NumericText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace envpanel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What the grammar found in a text, so that an out-of-range conversion can be told
// apart: a tiny value is still a number, a huge one is not.
struct NumberShape {
    bool negative = false;
    bool allZero = true;
    // Decimal exponent of the leading non-zero digit.
    long long magnitude = 0;
};

// Exponent digits beyond this change nothing (no text is this long), and the
// sums below cannot overflow.
constexpr long long exponentCap = 1'000'000'000'000'000;

// Checks the grammar of a trimmed text; the sign is left in place.
std::optional<NumberShape> shapeOf(std::string_view text)
{
    NumberShape shape;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        shape.negative = text[i] == '-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    long long intDigitsAfterLead = 0; // integer digits from the first non-zero one
    long long leadingFractionZeros = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            ++digits;
            if (c != '0')
                shape.allZero = false;
            if (!point) {
                if (!shape.allZero)
                    ++intDigitsAfterLead;
            } else if (shape.allZero) {
                ++leadingFractionZeros;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    long long exponent = 0;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        int exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            ++exponentDigits;
            if (exponent < exponentCap)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (exponentDigits == 0 || i != text.size())
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (!shape.allZero) {
        shape.magnitude = intDigitsAfterLead > 0 ? exponent + intDigitsAfterLead - 1
                                                 : exponent - leadingFractionZeros - 1;
    }
    return shape;
}

constexpr double int32Low = -2147483648.0;
constexpr double int32High = 2147483647.0;

std::optional<std::int64_t> asInt32(double whole)
{
    if (!(whole >= int32Low && whole <= int32High))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

} // namespace

std::string_view trimmed(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<double> parseNumeric(std::string_view text)
{
    text = trimmed(text);
    const std::optional<NumberShape> shape = shapeOf(text);
    if (!shape)
        return std::nullopt;
    // from_chars takes no plus sign and, unlike strtod, ignores the C locale a Qt
    // program sets up, so "2.5" reads the same everywhere.
    std::string_view body = text;
    if (!body.empty() && body.front() == '+')
        body.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        if (shape->allZero)
            return shape->negative ? -0.0 : 0.0;
        if (shape->magnitude > 0)
            return std::nullopt;
        // Too small for a double: keep its sign so that rounding down stays right.
        const double tiny = std::numeric_limits<double>::denorm_min();
        return shape->negative ? -tiny : tiny;
    }
    if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> roundedDown(std::string_view text)
{
    const std::optional<double> value = parseNumeric(text);
    if (!value)
        return std::nullopt;
    return asInt32(std::floor(*value));
}

std::optional<std::int64_t> roundedToNearest(std::string_view text)
{
    const std::optional<double> value = parseNumeric(text);
    if (!value)
        return std::nullopt;
    // Decided here rather than by the floating-point rounding mode.
    const double below = std::floor(*value);
    if (!(below >= int32Low - 1.0 && below <= int32High))
        return std::nullopt;
    const double fraction = *value - below; // exact for values this small
    double nearest = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        nearest = below + 1.0;
    return asInt32(nearest);
}

std::optional<std::uint8_t> asByte(std::optional<std::int64_t> value)
{
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

} // namespace envpanel
