/*
 * Formats readings as rows for the synced file and turns its error codes into a reason for the
 * operator. open() and write() return through failed() when the file refuses, so it has to return
 * false.
 */
#include "trend/CsvLog.h"

#include "board/ReadingCsv.h"
#include "core/SystemReason.h"

#include <QFile>

namespace envpanel {

bool CsvLog::open(const QString &path, QString *reason)
{
    // Set before the attempt, so path() still names the file after a failed open or write.
    m_path = path;
    if (m_file.open(path.toStdString(), readingCsvHeader()))
        return true;
    return failed(reason);
}

bool CsvLog::write(const QDateTime &time, const Reading &reading, QString *reason)
{
    if (!isOpen()) {
        if (reason)
            *reason = QStringLiteral("记录未打开");
        return false;
    }
    if (m_file.writeRow(readingCsvRow(localTimeText(time.toMSecsSinceEpoch()), reading)))
        return true;
    return failed(reason);
}

bool CsvLog::failed(QString *reason) const
{
    if (reason) {
        *reason = m_file.error() == SyncedCsvFile::replacedError
            ? QStringLiteral("文件已被删除或替换")
            : QString::fromStdString(systemReasonText(m_file.error()));
    }
    return false;
}

} // namespace envpanel
