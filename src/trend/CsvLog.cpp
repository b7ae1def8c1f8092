#include "trend/CsvLog.h"

#include "board/ReadingCsv.h"
#include "core/SystemReason.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace envpanel {

namespace {

QString reasonOf(int error)
{
    return QString::fromStdString(systemReasonText(error));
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
    m_regular = false;
    bool needsHeader = true;
    if (isStandardOutput()) {
        // A reader that goes away must end the log, not the program.
        std::signal(SIGPIPE, SIG_IGN);
        m_fd = STDOUT_FILENO;
    } else {
        // Without waiting: a pipe that nobody reads would hold the program
        // until somebody does.
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            return fail(reasonOf(errno), reason);
        m_fd = fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return fail(reasonOf(errno), reason);
        if (!S_ISREG(st.st_mode)) {
            std::signal(SIGPIPE, SIG_IGN);
            // Rows go out whole, as to standard output.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        m_regular = S_ISREG(st.st_mode);
        if (m_regular) {
            m_device = st.st_dev;
            m_inode = st.st_ino;
        }
        if (m_regular && st.st_size > 0) {
            needsHeader = false;
            // A row cut short by a crash would run into the next one.
            char last = '\n';
            const int tail = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (tail >= 0) {
                if (::pread(tail, &last, 1, st.st_size - 1) != 1)
                    last = '\n';
                ::close(tail);
            }
            if (last != '\n' && !writeText("\n", reason))
                return false;
        }
    }
    if (needsHeader && !writeText(QByteArray::fromStdString(readingCsvHeader()) + '\n', reason))
        return false;
    return true;
}

bool CsvLog::write(const QDateTime &time, const Reading &reading, QString *reason)
{
    if (!isOpen()) {
        if (reason)
            *reason = QStringLiteral("记录未打开");
        return false;
    }
    return writeText(QByteArray::fromStdString(readingCsvRow(localTimeText(time.toMSecsSinceEpoch()), reading)) + '\n',
                     reason);
}

bool CsvLog::fail(const QString &why, QString *reason)
{
    if (reason)
        *reason = why;
    close();
    return false;
}

bool CsvLog::writeText(const QByteArray &text, QString *reason)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(reasonOf(n < 0 ? errno : EIO), reason);
        done += n;
    }
    if (m_regular) {
        // On the disk, not only in the system's cache: a pulled plug loses at
        // most the row being written.
        if (::fdatasync(m_fd) != 0)
            return fail(reasonOf(errno), reason);
        // Writing to a file that was removed or replaced reaches nobody.
        struct stat now {};
        if (::stat(QFile::encodeName(m_path).constData(), &now) != 0 || now.st_dev != m_device
            || now.st_ino != m_inode)
            return fail(QStringLiteral("文件已被删除或替换"), reason);
    }
    return true;
}

void CsvLog::close()
{
    if (m_fd >= 0 && m_fd != STDOUT_FILENO)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace envpanel
