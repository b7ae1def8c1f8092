#include "board/LocalClock.h"

namespace envpanel {

LocalClockTime localClockTime(std::time_t t)
{
    _tzset();
    LocalClockTime local;
    localtime_s(&local.fields, &t);
    // The C runtime keeps no offset in the fields: the same fields read as UTC
    // lie that far from the moment.
    std::tm asUtc = local.fields;
    local.offsetMinutes = long((_mkgmtime(&asUtc) - t) / 60);
    return local;
}

} // namespace envpanel
