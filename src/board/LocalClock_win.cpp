#include "board/LocalClock.h"

namespace envpanel {

namespace {

// The calendar fields of seconds since 1970 in UTC, for any year: the C
// runtime here converts no moment before 1970.
std::tm utcFields(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to year, month and day in the proleptic Gregorian calendar, counted
    // in 400-year eras from 1 March 0000.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::tm fields {};
    fields.tm_year = int(year - 1900);
    fields.tm_mon = int(month - 1);
    fields.tm_mday = int(day);
    fields.tm_hour = int(rest / 3600);
    fields.tm_min = int(rest / 60 % 60);
    fields.tm_sec = int(rest % 60);
    return fields;
}

} // namespace

LocalClockTime localClockTime(std::time_t t)
{
    // The zone is the system's, or TZ as a POSIX string ("IST-5:30") when set.
    _tzset();
    // Before 1970 the zone's offset at 1970 stands.
    const std::time_t at = t < 0 ? 0 : t;
    std::tm local {};
    localtime_s(&local, &at);
    // The C runtime keeps no offset in the fields: the same fields read as UTC
    // lie that far from the moment.
    std::tm asUtc = local;
    LocalClockTime clock;
    clock.offsetMinutes = long((_mkgmtime(&asUtc) - at) / 60);
    clock.fields = t < 0 ? utcFields(static_cast<long long>(t) + clock.offsetMinutes * 60LL) : local;
    return clock;
}

} // namespace envpanel
