#pragma once

#include "board/Reading.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace envpanel {

// The log of accepted readings as CSV (the rows of board/ReadingCsv.h), one
// row a reading, each row flushed to the disk before write() returns. An
// existing file is appended to under its header; "-" is standard output. A pipe
// is written to only while a program reads it: opening one that nobody reads
// fails at once. The first failure closes the log: the caller says so and logs
// nothing more until it is opened again. Reasons are the operator's Chinese.
class CsvLog
{
public:
    CsvLog() = default;
    ~CsvLog();
    CsvLog(const CsvLog &) = delete;
    CsvLog &operator=(const CsvLog &) = delete;

    // False, with the reason, when the file cannot be opened or its header
    // cannot be written.
    bool open(const QString &path, QString *reason = nullptr);
    // False, with the reason, when the row did not reach the file; the log is
    // then closed.
    bool write(const QDateTime &time, const Reading &reading, QString *reason = nullptr);
    void close();

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    bool isStandardOutput() const { return m_path == QLatin1String("-"); }

private:
    bool writeText(const QByteArray &text, QString *reason);
    bool fail(const QString &why, QString *reason);

    int m_fd = -1;
    QString m_path;
    bool m_regular = false;
    unsigned long long m_device = 0, m_inode = 0;
};

} // namespace envpanel
