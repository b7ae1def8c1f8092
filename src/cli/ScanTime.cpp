#include "cli/ScanTime.h"

#include "link/WireTime.h"

namespace envpanel {

namespace {

// The presence read: an eight-byte request, a seven-byte reply awaited, and the
// silence before the next request.
double secondsAnAddress(int baud, int timeoutMs)
{
    return double(replyWaitUs(8, 7, baud, timeoutMs) + frameGapUs(baud)) / 1e6;
}

} // namespace

double scanSecondsLeft(int next, int from, int to, std::span<const int> rates, int timeoutMs)
{
    double seconds = 0;
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const int first = i == 0 ? next : from;
        if (first <= to)
            seconds += (to - first + 1) * secondsAnAddress(rates[i], timeoutMs);
    }
    return seconds;
}

} // namespace envpanel
