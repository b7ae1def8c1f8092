#include "trend/CsvLog.h"

#include "device/ReplyDecoder.h"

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

QString CsvLog::header()
{
    return QStringLiteral("time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm");
}

QString CsvLog::timeText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString CsvLog::row(const QDateTime &time, const Reading &reading)
{
    QString text = timeText(time) + QLatin1Char(',') + QString::number(reading.station);
    for (std::size_t k = 0; k < reading.registers.size(); ++k) {
        text += QLatin1Char(',');
        if (const auto value = reading.registers[k])
            text += QString::fromStdString(k < 2 ? scaledRegisterText(*value) : wholeRegisterText(*value));
    }
    return text;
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
    if (needsHeader && !writeText(header().toUtf8() + '\n', reason))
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
    return writeText(row(time, reading).toUtf8() + '\n', reason);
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
