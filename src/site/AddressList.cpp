/*
 * Expands a comma-separated list of addresses and ranges into single numbers, in the order first
 * named and without repeats: "3,1-4" gives 3, 1, 2, 4. The first bad entry ends the parse with no
 * list and a message in error, which must not be null.
 */
#include "site/AddressList.h"

#include <algorithm>
#include <charconv>

namespace envpanel {

namespace {

constexpr int lowest = 1;
constexpr int highest = 250;

// The whole text must be a number: from_chars skips no blanks, takes no plus sign and fails on one
// too large for int.
std::optional<int> address(const std::string &text)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<int>> parseAddressList(const std::string &text, std::string *error)
{
    std::vector<int> out;
    std::size_t start = 0;
    // With <=, a trailing comma or an empty text still yields an empty entry, which is refused.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t dash = item.find('-');
        const std::optional<int> first = address(item.substr(0, dash));
        const std::optional<int> last = dash == std::string::npos ? first : address(item.substr(dash + 1));
        if (!first || !last) {
            *error = (item.empty() ? std::string("an empty entry") : item) + " is not an address or a range";
            return std::nullopt;
        }
        // Checked before the range is expanded, which bounds that loop to 250 steps.
        for (const int a : {*first, *last}) {
            if (a < lowest || a > highest) {
                *error = std::to_string(a) + " is not in " + std::to_string(lowest) + ".." + std::to_string(highest);
                return std::nullopt;
            }
        }
        if (*last < *first) {
            *error = item + " runs downwards";
            return std::nullopt;
        }
        for (int a = *first; a <= *last; ++a) {
            if (std::find(out.begin(), out.end(), a) == out.end())
                out.push_back(a);
        }
    }
    return out;
}

} // namespace envpanel
