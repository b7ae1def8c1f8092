#include "cli/ReadingFormat.h"

#include "board/ReadingCsv.h"
#include "board/ReplyDecoder.h"

namespace envpanel {

std::string readingLine(OutputFormat format, const std::string &time, const Reading &reading)
{
    if (format == OutputFormat::Csv)
        return readingCsvRow(time, reading);
    const std::string station = std::to_string(reading.station);
    const std::string t = registerText(reading, 0);
    const std::string h = registerText(reading, 1);
    const std::string l = registerText(reading, 2);
    const std::string c = registerText(reading, 3);
    if (format == OutputFormat::Json)
        return "{\"time\":\"" + time + "\",\"address\":" + station + ",\"temperature\":" + t
                + ",\"humidity\":" + h + ",\"illuminance\":" + l + ",\"co2\":" + c + "}";
    return time + "  address " + station + "  temperature " + t + " °C  humidity " + h
            + " %RH  illuminance " + l + " lx  CO2 " + c + " ppm";
}

std::string scanLine(OutputFormat format, int address)
{
    if (format == OutputFormat::Json)
        return "{\"address\":" + std::to_string(address) + "}";
    return std::to_string(address);
}

std::string scanProgressText(int reached, int from, int to, int found, int width)
{
    const int total = to - from + 1;
    const int done = reached - from + 1;
    const int filled = total > 0 ? done * width / total : width;
    std::string bar = "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(width - filled), ' ') + "] ";
    return bar + std::to_string(reached) + "/" + std::to_string(to) + ", " + std::to_string(found) + " found";
}

} // namespace envpanel
