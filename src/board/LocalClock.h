#pragma once

#include <ctime>

namespace envpanel {

// A moment on the local clock: its calendar fields and how far the zone was
// from UTC then, in minutes (east positive). The zone as the system names it
// now (TZ on Linux), not as it was at the first call.
struct LocalClockTime {
    std::tm fields {};
    long offsetMinutes = 0;
};

LocalClockTime localClockTime(std::time_t t);

} // namespace envpanel
