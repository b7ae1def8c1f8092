/*
 * Opens a pseudo-terminal pair and moves bytes through its master side, bounding the waits with
 * poll() and a deadline. The constructor either gets both descriptors or leaves both at -1, the
 * value isValid() tests and close() restores. The master is non-blocking, so write() and read() do
 * their waiting in poll(), and readAvailable() ends at the first read that finds nothing.
 */
#include "support/PseudoTerminal.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace envpanel {

PseudoTerminal::PseudoTerminal()
{
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Close-on-exec keeps child programs from inheriting the pair; a copy in a child would hold
    // the terminal open after close().
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

void PseudoTerminal::releaseExclusive()
{
    if (m_slave >= 0)
        ::ioctl(m_slave, TIOCNXCL);
}

int PseudoTerminal::baudRate() const
{
    termios settings{};
    if (m_slave < 0 || tcgetattr(m_slave, &settings) != 0)
        return 0;
    switch (cfgetospeed(&settings)) {
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

// A full line gives EAGAIN; the loop then waits in slices of at most 50 ms and checks its
// five-second limit again. After false, part of the bytes may already have gone out.
bool PseudoTerminal::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    return done == bytes.size();
}

QByteArray PseudoTerminal::read(int minBytes, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < minBytes) {
        pollfd p{m_master, POLLIN, 0};
        const int wait = int(deadline.remainingTime());
        // With timeoutMs -1 the deadline never expires and remainingTime() stays -1, which poll()
        // takes as no limit, so a negative wait alone must not end the loop.
        if (wait <= 0 && deadline.hasExpired())
            break;
        if (::poll(&p, 1, wait) <= 0)
            break;
        char buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

QByteArray PseudoTerminal::readAvailable()
{
    QByteArray out;
    char buf[512];
    ssize_t n;
    while (m_master >= 0 && (n = ::read(m_master, buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

void PseudoTerminal::close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_master = m_slave = -1;
}

} // namespace envpanel
