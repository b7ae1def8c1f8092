/*
 * Owns a worker thread and the pipe that wakes it: stop() writes one byte, joins the thread and
 * drains the pipe, after which start() may be called again.
 */
#include "support/CopyThread.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace envpanel {

CopyThread::CopyThread()
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

CopyThread::~CopyThread()
{
    stop();
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void CopyThread::stop()
{
    if (!m_thread.joinable())
        return;
    const char wake = 1;
    while (::write(m_wake[1], &wake, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    // Empties the pipe, so that the loop can be started again.
    char drained;
    // Non-blocking while draining: the write end stays open, so a read of the empty pipe would
    // wait forever.
    const int flags = ::fcntl(m_wake[0], F_GETFL);
    ::fcntl(m_wake[0], F_SETFL, flags | O_NONBLOCK);
    while (::read(m_wake[0], &drained, 1) > 0) {
    }
    ::fcntl(m_wake[0], F_SETFL, flags);
}

bool CopyThread::start(std::function<void()> loop)
{
    if (m_wake[0] < 0 || m_thread.joinable())
        return false;
    m_thread = std::thread(std::move(loop));
    return true;
}

} // namespace envpanel
