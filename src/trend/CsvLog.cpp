#include "trend/CsvLog.h"

#include "board/ReadingCsv.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace envpanel {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

CsvLog::~CsvLog()
{
    close();
}

bool CsvLog::open(const QString &path, QString *reason)
{
    close();
    m_path = path;
    bool ok = false;
    bool needsHeader = true;
    if (isStandardOutput()) {
        // A reader that goes away must end the log, not the program.
        std::signal(SIGPIPE, SIG_IGN);
        ok = m_file.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        m_regular = false;
    } else {
        m_file.setFileName(path);
        ok = m_file.open(QIODevice::WriteOnly | QIODevice::Append);
        struct stat st {};
        m_regular = ok && ::fstat(m_file.handle(), &st) == 0 && S_ISREG(st.st_mode);
        if (m_regular) {
            m_device = st.st_dev;
            m_inode = st.st_ino;
        }
        if (ok && m_regular && st.st_size > 0) {
            needsHeader = false;
            // A row cut short by a crash would run into the next one.
            QFile tail(path);
            char last = '\n';
            if (tail.open(QIODevice::ReadOnly) && tail.seek(st.st_size - 1))
                tail.getChar(&last);
            if (last != '\n' && !writeText("\n", reason))
                return false;
        }
    }
    if (!ok) {
        if (reason)
            *reason = m_file.errorString();
        return false;
    }
    if (needsHeader && !writeText(QByteArray(readingCsvHeader.data(), qsizetype(readingCsvHeader.size())) + '\n', reason))
        return false;
    return true;
}

bool CsvLog::write(const QDateTime &time, const Reading &reading, QString *reason)
{
    if (!m_file.isOpen()) {
        if (reason)
            *reason = QStringLiteral("not open");
        return false;
    }
    return writeText(QByteArray::fromStdString(readingCsvRow(localTimeText(time.toMSecsSinceEpoch()), reading)) + '\n',
                     reason);
}

bool CsvLog::writeText(const QByteArray &text, QString *reason)
{
    const auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        close();
        return false;
    };
    if (m_file.write(text) != text.size() || !m_file.flush())
        return fail(m_file.errorString());
    if (m_regular) {
        // On the disk, not only in the system's cache: a pulled plug loses at
        // most the row being written.
        if (::fdatasync(m_file.handle()) != 0)
            return fail(systemReason());
        // Writing to a file that was removed or replaced reaches nobody.
        struct stat now {};
        if (::stat(QFile::encodeName(m_path).constData(), &now) != 0)
            return fail(systemReason());
        if (now.st_dev != m_device || now.st_ino != m_inode)
            return fail(QStringLiteral("the file was replaced"));
    }
    return true;
}

void CsvLog::close()
{
    if (m_file.isOpen())
        m_file.close();
}

} // namespace envpanel
