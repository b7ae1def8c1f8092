/*
 * Turns bytes into upper-case hex text, with byteHex supplying the two digits and the two frame
 * functions differing only in which side of them the space goes.
 */
#include "core/HexText.h"

namespace envpanel {

namespace {
constexpr char hexDigits[] = "0123456789ABCDEF";
}

std::string byteHex(std::uint8_t byte)
{
    // High half first: 0x3C gives '3', then 'C'.
    return {hexDigits[byte >> 4], hexDigits[byte & 0x0F]};
}

std::string requestHexText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(3 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += byteHex(byte);
        text += ' ';
    }
    return text;
}

std::string receiveHexText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(3 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += ' ';
        text += byteHex(byte);
    }
    return text;
}

} // namespace envpanel
