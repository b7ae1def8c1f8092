/*
 * Does the POSIX part of appending rows: opening, writing, flushing and noticing a replaced file.
 * Opening a regular file records its device and inode, which isSameFile later compares with what
 * the path names. Failures go through fail(), which keeps the error number and closes the
 * descriptor.
 */
#include "core/SyncedCsvFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace envpanel {

bool SyncedCsvFile::openStandardOutput()
{
    // A reader that goes away must end the file, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    m_fd = STDOUT_FILENO;
    return true;
}

bool SyncedCsvFile::openFile(unsigned long long *size)
{
    // Without waiting: a pipe that nobody reads would hold the program until
    // somebody does.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    m_fd = fd;
    struct stat st {};
    // m_fd is already set here, so fail() closes the descriptor too.
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    m_regular = S_ISREG(st.st_mode);
    if (!m_regular) {
        std::signal(SIGPIPE, SIG_IGN);
        // Rows go out whole, as to standard output.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        m_device = st.st_dev;
        m_inode = st.st_ino;
        *size = (unsigned long long)st.st_size;
    }
    return true;
}

char SyncedCsvFile::lastByte(unsigned long long size) const
{
    char last = '\n';
    // m_fd is open for writing only, so reading the last byte takes a descriptor of its own.
    const int tail = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (tail >= 0) {
        // size must be at least 1; open() asks only about a file that is not empty.
        if (::pread(tail, &last, 1, off_t(size - 1)) != 1)
            last = '\n';
        ::close(tail);
    }
    return last;
}

long long SyncedCsvFile::writeSome(std::string_view text)
{
    for (;;) {
        const ssize_t n = ::write(int(m_fd), text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure because the loop in writeText would otherwise repeat without
        // getting further.
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            return -1;
        }
        return n;
    }
}

bool SyncedCsvFile::syncToDisk()
{
    if (::fdatasync(int(m_fd)) != 0)
        return fail(errno);
    return true;
}

bool SyncedCsvFile::isSameFile() const
{
    struct stat now {};
    return ::stat(m_path.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode;
}

void SyncedCsvFile::close()
{
    // Standard output belongs to the whole program, so it is only let go of, not closed.
    if (m_fd >= 0 && m_fd != STDOUT_FILENO)
        ::close(int(m_fd));
    m_fd = -1;
}

} // namespace envpanel
