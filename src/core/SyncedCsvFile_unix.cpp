#include "core/SyncedCsvFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace envpanel {

bool SyncedCsvFile::open(const std::string &path, std::string_view header)
{
    close();
    m_path = path;
    m_error = 0;
    m_regular = false;
    bool needsHeader = true;
    if (isStandardOutput()) {
        // A reader that goes away must end the file, not the program.
        std::signal(SIGPIPE, SIG_IGN);
        m_fd = STDOUT_FILENO;
    } else {
        // Without waiting: a pipe that nobody reads would hold the program
        // until somebody does.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            return fail(errno);
        m_fd = fd;
        struct stat st {};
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
        }
        if (m_regular && st.st_size > 0) {
            needsHeader = false;
            // A row cut short by a crash would run into the next one.
            char last = '\n';
            const int tail = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (tail >= 0) {
                if (::pread(tail, &last, 1, st.st_size - 1) != 1)
                    last = '\n';
                ::close(tail);
            }
            if (last != '\n' && !writeText("\n"))
                return false;
        }
    }
    if (needsHeader && !writeRow(header))
        return false;
    return true;
}

bool SyncedCsvFile::writeText(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(int(m_fd), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        done += std::size_t(n);
    }
    // On the disk, not only in the system's cache.
    if (m_regular && ::fdatasync(int(m_fd)) != 0)
        return fail(errno);
    return check();
}

bool SyncedCsvFile::check()
{
    if (!isOpen())
        return false;
    if (!m_regular)
        return true;
    // Writing to a file that was removed or replaced reaches nobody.
    struct stat now {};
    if (::stat(m_path.c_str(), &now) != 0 || now.st_dev != m_device || now.st_ino != m_inode)
        return fail(replacedError);
    return true;
}

void SyncedCsvFile::close()
{
    if (m_fd >= 0 && m_fd != STDOUT_FILENO)
        ::close(int(m_fd));
    m_fd = -1;
}

} // namespace envpanel
