#include "cli/ReadingFormat.h"

#include "device/ReplyDecoder.h"

#include <cstdio>
#include <cstdlib>

namespace envpanel {

namespace {

std::string registerText(const Reading &reading, std::size_t index)
{
    const auto &value = reading.registers[index];
    if (!value)
        return {};
    // Temperature and humidity come in hundredths, illuminance and CO2 whole.
    return index < 2 ? scaledRegisterText(*value) : wholeRegisterText(*value);
}

} // namespace

std::string timestampText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + zone;
}

std::string readingLine(OutputFormat format, const std::string &time, const Reading &reading)
{
    const std::string station = std::to_string(reading.station);
    const std::string t = registerText(reading, 0);
    const std::string h = registerText(reading, 1);
    const std::string l = registerText(reading, 2);
    const std::string c = registerText(reading, 3);
    switch (format) {
    case OutputFormat::Csv:
        return time + ',' + station + ',' + t + ',' + h + ',' + l + ',' + c;
    case OutputFormat::Json:
        return "{\"time\":\"" + time + "\",\"address\":" + station + ",\"temperature\":" + t
                + ",\"humidity\":" + h + ",\"illuminance\":" + l + ",\"co2\":" + c + "}";
    case OutputFormat::Text:
        break;
    }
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
