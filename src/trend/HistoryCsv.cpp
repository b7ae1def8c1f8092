/*
 * Writes the header, then the buckets, then the readings kept whole, so the older part of the
 * history comes first. Each row goes through one helper that reports a short write, and the first
 * failure ends the export, with the rows already written left in the device.
 */
#include "trend/HistoryCsv.h"

#include "board/ReadingCsv.h"

#include <QIODevice>

namespace envpanel {

namespace {

QString timeOf(std::int64_t ms)
{
    return QString::fromStdString(localTimeText(ms));
}

} // namespace

QString historyCsvHeader(const BoardTable &table)
{
    QString header = QStringLiteral("time,station,samples");
    // Two columns per quantity, least before greatest, in the table's order. The rows below follow
    // the same order, so a change here needs the same change there.
    for (std::size_t k = 0; k < std::min(table.size(), TrendHistory::maxQuantities); ++k) {
        const QString column = QString::fromStdString(table[k].column);
        header += QLatin1Char(',') + column + QStringLiteral("_min,") + column + QStringLiteral("_max");
    }
    return header;
}

bool writeHistoryCsv(const TrendHistory &history, QIODevice &device)
{
    const BoardTable &table = history.table();
    const auto put = [&](const QString &line) {
        // The length is compared in UTF-8 bytes, as the device counts them, not in characters.
        const QByteArray bytes = line.toUtf8() + '\n';
        return device.write(bytes) == bytes.size();
    };
    const auto stepsCell = [&](std::size_t k, std::int32_t steps) {
        return QString::fromStdString(stepsText(table[k], steps));
    };
    if (!put(historyCsvHeader(table)))
        return false;
    for (const TrendHistory::Bucket &b : history.buckets()) {
        QString line = timeOf(b.startMs) + QLatin1Char(',') + QString::number(b.station) + QLatin1Char(',')
            + QString::number(b.samples);
        for (std::size_t k = 0; k < history.quantities(); ++k) {
            // Bit k tells whether quantity k has a value: with present = 5, quantities 0 and 2 are
            // filled and quantity 1 leaves two empty cells, which keeps later columns in place.
            const bool present = b.present & (1u << k);
            line += QLatin1Char(',') + (present ? stepsCell(k, b.min[k]) : QString());
            line += QLatin1Char(',') + (present ? stepsCell(k, b.max[k]) : QString());
        }
        if (!put(line))
            return false;
    }
    for (const TrendHistory::Sample &s : history.recent()) {
        // A whole reading stands for one sample, and its single value fills both the least and the
        // greatest cell.
        QString line = timeOf(s.timeMs) + QLatin1Char(',') + QString::number(s.station) + QStringLiteral(",1");
        for (std::size_t k = 0; k < history.quantities(); ++k) {
            const QString cell = (s.present & (1u << k)) ? QString::fromStdString(text(table[k], s.registers[k]))
                                                          : QString();
            line += QLatin1Char(',') + cell + QLatin1Char(',') + cell;
        }
        if (!put(line))
            return false;
    }
    return true;
}

} // namespace envpanel
