#pragma once

#include "board/Reading.h"

#include <QDateTime>
#include <QFile>
#include <QString>

namespace envpanel {

// The log of accepted readings as CSV (the rows of device/ReadingCsv.h), one
// row a reading, each row flushed to the disk before write() returns. An
// existing file is appended to under its header; "-" is standard output. The first failure closes the log: the caller
// says so and logs nothing more until it is opened again.
class CsvLog
{
public:
    CsvLog() = default;
    ~CsvLog();
    CsvLog(const CsvLog &) = delete;
    CsvLog &operator=(const CsvLog &) = delete;

    // False, with the operating system's reason, when the file cannot be opened
    // or its header cannot be written.
    bool open(const QString &path, QString *reason = nullptr);
    // False, with the reason, when the row did not reach the file; the log is
    // then closed.
    bool write(const QDateTime &time, const Reading &reading, QString *reason = nullptr);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    bool isStandardOutput() const { return m_path == QLatin1String("-"); }

private:
    bool writeText(const QByteArray &text, QString *reason);

    QFile m_file;
    QString m_path;
    bool m_regular = false;
    unsigned long long m_device = 0, m_inode = 0;
};

} // namespace envpanel
