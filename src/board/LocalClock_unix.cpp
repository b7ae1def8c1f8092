#include "board/LocalClock.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace envpanel {

namespace {

// Where the C library takes the zone from: TZ when it is set (read once for
// each value), else /etc/localtime, which tzset() reads again when the file
// is another or was changed.
struct ZoneSource {
    bool tzSet = false;
    std::string tz;
    bool fileFound = false;
    struct stat file {};
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The last conversion: a reading's line asks for the time every cycle, and
// within one local minute only the seconds move.
struct LastConversion {
    bool valid = false;
    ZoneSource zone;
    std::time_t at = 0;
    LocalClockTime local;
};

thread_local LastConversion last;

} // namespace

LocalClockTime localClockTime(std::time_t t)
{
    // The zone is looked at for every call, so that a changed zone shows in
    // the next line; the C library converts again only when it changed.
    const char *tz = std::getenv("TZ");
    struct stat file {};
    const bool fileFound = !tz && ::stat("/etc/localtime", &file) == 0;
    const ZoneSource &zone = last.zone;
    const bool sameZone = last.valid
        && (tz ? zone.tzSet && zone.tz == tz
               : !zone.tzSet && zone.fileFound == fileFound && (!fileFound || sameFile(zone.file, file)));
    // Forward within the minute, on an offset of whole minutes: the zone's
    // changes fall on a minute's turn there, and a leap second at its end.
    if (sameZone && t >= last.at && t - last.at <= 59 - last.local.fields.tm_sec
        && last.local.fields.tm_gmtoff % 60 == 0) {
        LocalClockTime local = last.local;
        local.fields.tm_sec += int(t - last.at);
        return local;
    }

    tzset();
    LocalClockTime local;
    localtime_r(&t, &local.fields);
    local.offsetMinutes = local.fields.tm_gmtoff / 60;

    last.valid = true;
    last.zone.tzSet = tz != nullptr;
    if (tz)
        last.zone.tz = tz;
    else
        last.zone.tz.clear();
    last.zone.fileFound = fileFound;
    last.zone.file = file;
    last.at = t;
    last.local = local;
    return local;
}

} // namespace envpanel
