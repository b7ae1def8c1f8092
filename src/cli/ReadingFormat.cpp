/*
 * Builds the lines for readings and scan results and the scan's progress bar, as strings for the
 * caller to print. Register k of a reading is shown through row k of the table, and an empty text
 * marks a missing value for both JSON and plain text.
 */
#include "cli/ReadingFormat.h"

#include "board/ReadingCsv.h"

namespace envpanel {

std::string readingLine(OutputFormat format, const std::string &time, const Reading &reading,
                        const BoardTable &table)
{
    if (format == OutputFormat::Csv)
        return readingCsvRow(time, reading, table);
    const std::string station = std::to_string(reading.station);
    // Empty for a register the reading does not reach or that holds no value; the length check
    // comes first, since the table may be longer than the registers.
    const auto valueText = [&](std::size_t k) {
        return k < reading.registers.size() && reading.registers[k] ? text(table[k], *reading.registers[k])
                                                                     : std::string();
    };
    if (format == OutputFormat::Json) {
        // The keys are the CSV's columns; null where no value is known.
        std::string line = "{\"time\":\"" + time + "\",\"station\":" + station;
        for (std::size_t k = 0; k < table.size(); ++k) {
            const std::string value = valueText(k);
            // The value goes in without quotes, so its text has to be a valid JSON number.
            line += ",\"" + table[k].column + "\":" + (value.empty() ? "null" : value);
        }
        return line + "}";
    }
    // Appended piece by piece into one string: a line every reading.
    std::string line;
    line.reserve(128);
    line += time;
    line += "  address ";
    line += station;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const std::string value = valueText(k);
        line += "  ";
        line += table[k].textName;
        line += ' ';
        if (value.empty()) {
            line += "—";
        } else {
            line += value;
            line += ' ';
            line += table[k].plainUnit;
        }
    }
    return line;
}

std::string scanLine(OutputFormat format, int address, int baud)
{
    const std::string station = std::to_string(address);
    if (format == OutputFormat::Json)
        return "{\"address\":" + station + (baud > 0 ? ",\"baud\":" + std::to_string(baud) : "") + "}";
    return baud > 0 ? station + " at " + std::to_string(baud) + " baud" : station;
}

std::string scanProgressText(int reached, int from, int to, int found, int width)
{
    const int total = to - from + 1;
    const int done = reached - from + 1;
    // Integer division rounds down: 128 of 1..250 at width 30 gives 3840 / 250 = 15 marks. An
    // empty range gives a full bar instead of a division by zero. reached must stay within
    // from..to, or one of the two counts below goes negative and wraps in its cast.
    const int filled = total > 0 ? done * width / total : width;
    std::string bar = "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), ' ') + "] ";
    return bar + std::to_string(reached) + "/" + std::to_string(to) + ", " + std::to_string(found) + " found";
}

} // namespace envpanel
