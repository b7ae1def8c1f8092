#include "support/PtyBridge.h"

#include <QByteArray>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace envpanel {

PtyBridge::PtyBridge()
{
    if (m_peer.isValid() && m_device.isValid())
        m_copier.start([this] { copyLoop(); });
}

// The copier stops before the terminals close.
PtyBridge::~PtyBridge()
{
    m_copier.stop();
}

bool PtyBridge::isValid() const
{
    return m_copier.isRunning();
}

void PtyBridge::copyLoop()
{
    // One direction each: bytes read from one master wait in pending[] until the
    // other master takes them.
    const int masters[2] = {m_peer.masterFd(), m_device.masterFd()};
    QByteArray pending[2];
    for (;;) {
        pollfd fds[3] = {};
        for (int side = 0; side < 2; ++side) {
            fds[side].fd = masters[side];
            const int other = 1 - side;
            // Read from this side only while the other side has room for more.
            if (pending[side].size() < 65536)
                fds[side].events |= POLLIN;
            if (!pending[other].isEmpty())
                fds[side].events |= POLLOUT;
        }
        fds[2] = {m_copier.wakeFd(), POLLIN, 0};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[2].revents)
            return;
        for (int side = 0; side < 2; ++side) {
            if (fds[side].revents & POLLIN) {
                char buffer[4096];
                const ssize_t n = ::read(masters[side], buffer, sizeof buffer);
                if (n > 0)
                    pending[side].append(buffer, n);
            }
        }
        for (int side = 0; side < 2; ++side) {
            QByteArray &out = pending[1 - side];
            if (out.isEmpty())
                continue;
            const ssize_t n = ::write(masters[side], out.constData(), size_t(out.size()));
            if (n > 0)
                out.remove(0, n);
        }
    }
}

} // namespace envpanel
