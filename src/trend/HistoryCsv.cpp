#include "trend/HistoryCsv.h"

#include "board/ReadingCsv.h"
#include "board/ReplyDecoder.h"

#include <QIODevice>

namespace envpanel {

namespace {

QString valueText(std::size_t quantity, std::uint16_t reg)
{
    return QString::fromStdString(registerText(quantity, reg));
}

QString unitsText(std::size_t quantity, std::int32_t units)
{
    return valueText(quantity, TrendHistory::registerFor(quantity, units));
}

QString timeOf(std::int64_t ms)
{
    return QString::fromStdString(localTimeText(ms));
}

} // namespace

QString historyCsvHeader()
{
    return QStringLiteral("time,station,samples,temperature_c_min,temperature_c_max,humidity_rh_min,humidity_rh_max,"
                          "illuminance_lux_min,illuminance_lux_max,co2_ppm_min,co2_ppm_max");
}

bool writeHistoryCsv(const TrendHistory &history, QIODevice &device)
{
    const auto put = [&](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        return device.write(bytes) == bytes.size();
    };
    if (!put(historyCsvHeader()))
        return false;
    for (const TrendHistory::Bucket &b : history.buckets()) {
        QString line = timeOf(b.startMs) + QLatin1Char(',') + QString::number(b.station) + QLatin1Char(',')
            + QString::number(b.samples);
        for (std::size_t k = 0; k < TrendHistory::quantities; ++k) {
            const bool present = b.present & (1u << k);
            line += QLatin1Char(',') + (present ? unitsText(k, b.min[k]) : QString());
            line += QLatin1Char(',') + (present ? unitsText(k, b.max[k]) : QString());
        }
        if (!put(line))
            return false;
    }
    for (const TrendHistory::Sample &s : history.recent()) {
        QString line = timeOf(s.timeMs) + QLatin1Char(',') + QString::number(s.station) + QStringLiteral(",1");
        for (std::size_t k = 0; k < TrendHistory::quantities; ++k) {
            const QString text = (s.present & (1u << k)) ? valueText(k, s.registers[k]) : QString();
            line += QLatin1Char(',') + text + QLatin1Char(',') + text;
        }
        if (!put(line))
            return false;
    }
    return true;
}

} // namespace envpanel
