#include "board/LocalClock.h"

namespace envpanel {

LocalClockTime localClockTime(std::time_t t)
{
    tzset();
    LocalClockTime local;
    localtime_r(&t, &local.fields);
    local.offsetMinutes = local.fields.tm_gmtoff / 60;
    return local;
}

} // namespace envpanel
