#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace envpanel {

// The rows of a CSV file under its header, as read back from the disk; none
// when it cannot be read.
inline QStringList csvRowsUnderHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

} // namespace envpanel
