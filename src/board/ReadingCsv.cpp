/*
 * Builds the CSV text of readings: a header line, a local timestamp and a row. The row copies the
 * time text it is given, so the caller makes that first. Header and row walk the table in the same
 * order, so both need the same table for values to stand under their columns.
 */
#include "board/ReadingCsv.h"

#include "board/LocalClock.h"

#include <cstdio>

namespace envpanel {

std::string localTimeText(std::int64_t msSinceEpoch)
{
    // Whole seconds rounded down, so that a time before 1970 keeps its
    // milliseconds counted forward from the second.
    std::int64_t seconds = msSinceEpoch / 1000;
    int ms = int(msSinceEpoch % 1000);
    // -1 divides into second 0 and -1 ms, which becomes second -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const LocalClockTime clock = localClockTime(std::time_t(seconds));
    const std::tm &local = clock.fields;
    const long offset = clock.offsetMinutes;
    // The sign is split off first, so that -210 minutes divides into 3 and 30 and reads -03:30.
    const long magnitude = offset < 0 ? -offset : offset;
    const int year = local.tm_year + 1900;
    const long hours = magnitude / 60;
    // put() below keeps only the lowest digits: year 12026 would read 2026, and a negative value
    // would give characters that are no digits.
    if (year < 0 || year > 9999 || hours > 99) {
        char text[128];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", year, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms, offset < 0 ? '-' : '+', hours,
                      magnitude % 60);
        return text;
    }
    // Every field has a fixed width here: written digit by digit, cheaper
    // than a formatted print on every reading's line.
    char text[] = "0000-00-00T00:00:00.000+00:00";
    const auto put = [&text](int at, long value, int width) {
        for (int i = at + width - 1; i >= at; --i) {
            text[i] = char('0' + value % 10);
            value /= 10;
        }
    };
    put(0, year, 4);
    put(5, local.tm_mon + 1, 2);
    put(8, local.tm_mday, 2);
    put(11, local.tm_hour, 2);
    put(14, local.tm_min, 2);
    put(17, local.tm_sec, 2);
    put(20, ms, 3);
    text[23] = offset < 0 ? '-' : '+';
    put(24, hours, 2);
    put(27, magnitude % 60, 2);
    return std::string(text, sizeof text - 1);
}

std::string readingCsvHeader(const BoardTable &table)
{
    std::string header = "time,station";
    for (const Quantity &q : table.quantities())
        header += ',' + q.column;
    return header;
}

std::string readingCsvRow(std::string_view time, const Reading &reading, const BoardTable &table)
{
    std::string row(time);
    row += ',';
    row += std::to_string(reading.station);
    for (std::size_t k = 0; k < table.size(); ++k) {
        row += ',';
        // The comma is already written, so a missing register leaves an empty field and later
        // columns stay in place.
        if (k < reading.registers.size() && reading.registers[k])
            row += text(table[k], *reading.registers[k]);
    }
    return row;
}

} // namespace envpanel
