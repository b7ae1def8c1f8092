#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace envpanel {

// A text is numeric when the whole of it reads as one decimal number: blanks
// (spaces, tabs) around it allowed, an optional sign, digits with at most one
// decimal point (at least one digit in all), an optional exponent (e or E, an
// optional sign, digits). Empty, blank-only, "1,000", "0x10", "1e", "inf" and
// "nan" are not numeric, nor is a text whose value overflows a double.
std::optional<double> parseNumeric(std::string_view text);

// The text without the blanks at either end.
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t");

// Rounded down: toward minus infinity. Empty when the text is not numeric or the
// result lies outside the range of a 32-bit signed integer.
std::optional<std::int64_t> roundedDown(std::string_view text);

// Rounded to nearest, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
// Empty under the same conditions as roundedDown.
std::optional<std::int64_t> roundedToNearest(std::string_view text);

// The value as one frame byte, when it lies in 0 to 255.
std::optional<std::uint8_t> asByte(std::optional<std::int64_t> value);

} // namespace envpanel
