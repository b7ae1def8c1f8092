#pragma once

#include <span>

namespace envpanel {

// Seconds a scan still takes when nothing answers, each address asked once and
// its reply awaited to the end of the time-out: the addresses from next to to at
// the first of rates, then from..to at each of the others.
double scanSecondsLeft(int next, int from, int to, std::span<const int> rates, int timeoutMs);

} // namespace envpanel
