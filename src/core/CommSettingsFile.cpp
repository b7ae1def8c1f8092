#include "core/CommSettingsFile.h"

#include "core/NumericText.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

namespace envpanel::CommSettingsFile {

namespace {

constexpr int numbersNeeded = 8;
// No number the program writes is anywhere near this long; a longer item means
// the file is not a comm.set, and reading stops there.
constexpr std::size_t longestItem = 64;

// Optional sign and digits only, within [low, high].
bool isIntegerIn(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > high + 1) // stops before any overflow
            return false;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return value >= low && value <= high;
}

Result failure(std::string error)
{
    return Result{false, std::move(error)};
}

std::string countText(int count)
{
    if (count == 0)
        return "no numbers";
    return "only " + std::to_string(count) + (count == 1 ? " number" : " numbers");
}

// Checks one item; empty when it is good.
std::string itemError(int index, std::string_view item)
{
    const std::string which = "Item " + std::to_string(index + 1) + " of comm.set";
    if (item.empty())
        return which + " is empty; it must be a number.";
    if (index == 0 && !isIntegerIn(item, std::numeric_limits<std::int16_t>::min(),
                                   std::numeric_limits<std::int16_t>::max()))
        return "The first number in comm.set must be an integer from -32768 to 32767.";
    if (index == 1 && !isIntegerIn(item, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()))
        return "The second number in comm.set must be an integer from -2147483648 to 2147483647.";
    if (!parseNumeric(item))
        return which + " is not a number.";
    return {};
}

} // namespace

Result check(std::istream &in)
{
    std::streambuf *buffer = in.rdbuf();
    if (!buffer)
        return failure("comm.set could not be read.");
    std::string item;
    int count = 0;
    bool ended = false;
    while (count < numbersNeeded && !ended) {
        item.clear();
        bool itemTooLong = false;
        for (;;) {
            const std::streambuf::int_type next = buffer->sbumpc();
            if (std::streambuf::traits_type::eq_int_type(next, std::streambuf::traits_type::eof())) {
                ended = true;
                break;
            }
            const char c = std::streambuf::traits_type::to_char_type(next);
            if (c == ',' || c == '\n')
                break;
            if (item.size() == longestItem) {
                itemTooLong = true;
                break;
            }
            item += c;
        }
        if (itemTooLong) {
            return failure("Item " + std::to_string(count + 1) + " of comm.set is longer than "
                           + std::to_string(longestItem) + " characters; it must be a number.");
        }
        // A line may end in CR LF: the CR is a blank here.
        const std::string_view text = trimmed(item, " \t\r");
        // A line break at the very end of the file does not open another item.
        if (ended && text.empty())
            break;
        if (std::string error = itemError(count, text); !error.empty())
            return failure(std::move(error));
        ++count;
    }
    if (count < numbersNeeded) {
        return failure("comm.set holds " + countText(count) + "; it needs "
                       + std::to_string(numbersNeeded) + ".");
    }
    return Result{true, {}};
}

Result checkFile(const std::string &path)
{
    // A folder opens like a file but reads as empty: say what it is instead.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return failure("Cannot read " + path + ": it is a folder.");
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return failure("Cannot open " + path + ".");
    return check(file);
}

} // namespace envpanel::CommSettingsFile
