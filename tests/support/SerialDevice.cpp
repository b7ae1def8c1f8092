/*
 * Opens a serial device raw at a given rate and exchanges bytes on it, with a deadline on each
 * operation. The descriptor is non-blocking, so the waiting happens in poll(), and m_fd is -1
 * while the device is closed. The loops test that value, so on a closed device read() returns
 * nothing and waitForHangUp() returns false.
 */
#include "support/SerialDevice.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace envpanel {

namespace {

// A rate not listed falls back to 9600 without an error: 14400 gives B9600.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

} // namespace

SerialDevice::~SerialDevice()
{
    close();
}

bool SerialDevice::open(const QString &path, int baud)
{
    close();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open() from waiting for a carrier.
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    termios settings{};
    // Settings that cannot be read do not fail the open; the device is then used as it is.
    if (tcgetattr(m_fd, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetispeed(&settings, speedFor(baud));
        cfsetospeed(&settings, speedFor(baud));
        tcsetattr(m_fd, TCSANOW, &settings);
    }
    return true;
}

void SerialDevice::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SerialDevice::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(5000);
    while (m_fd >= 0 && done < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, int(deadline.remainingTime()));
        }
    }
    return done == bytes.size();
}

// Returns early with what it has on timeout, hang-up or error, so callers must check the size. It
// can also return more than minBytes, since each read takes up to 4096 bytes.
QByteArray SerialDevice::read(int minBytes, int timeoutMs)
{
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && out.size() < minBytes) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        // A signal is no timeout: the loop polls again with only the time that is left.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(p.revents & POLLIN))
            break;
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

// Bytes that were waiting before the request was written count towards minBytes as well.
QByteArray SerialDevice::exchange(const QByteArray &request, int minBytes, int timeoutMs)
{
    if (!write(request))
        return {};
    return read(minBytes, timeoutMs);
}

bool SerialDevice::waitForHangUp(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        // Pending input is read and thrown away; left in place it would make each poll() return at
        // once. A read of 0 or EIO also means the other end has gone.
        char buffer[256];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno == EIO))
            return true;
    }
    return false;
}

} // namespace envpanel
