#pragma once

#include "board/Reading.h"
#include "core/SyncedCsvFile.h"

#include <QDateTime>
#include <QString>

namespace envpanel {

// The log of accepted readings as CSV (the rows of board/ReadingCsv.h), one
// row a reading, each row on the disk before write() returns (core's
// SyncedCsvFile: appended to under its header, "-" is standard output, a pipe
// that nobody reads refused at once). The first failure closes the log: the
// caller says so and logs nothing more until it is opened again. Reasons are
// the operator's Chinese.
class CsvLog
{
public:
    CsvLog() = default;

    // False, with the reason, when the file cannot be opened or its header
    // cannot be written.
    bool open(const QString &path, QString *reason = nullptr);
    // False, with the reason, when the row did not reach the file; the log is
    // then closed.
    bool write(const QDateTime &time, const Reading &reading, QString *reason = nullptr);
    void close() { m_file.close(); }

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    bool isStandardOutput() const { return m_file.isStandardOutput(); }

private:
    bool failed(QString *reason) const;

    SyncedCsvFile m_file;
    QString m_path;
};

} // namespace envpanel
