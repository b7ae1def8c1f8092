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
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const LocalClockTime clock = localClockTime(std::time_t(seconds));
    const std::tm &local = clock.fields;
    const long offset = clock.offsetMinutes;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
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
        if (k < reading.registers.size() && reading.registers[k])
            row += text(table[k], *reading.registers[k]);
    }
    return row;
}

} // namespace envpanel
