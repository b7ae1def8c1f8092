#include "support/PtyBus.h"

#include "core/Crc16.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace envpanel {

namespace {

bool holds(const QByteArray &frame)
{
    return checksumHolds(
            std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())));
}

} // namespace

PtyBus::PtyBus() = default;

// The copier stops before the boards and the terminal close.
PtyBus::~PtyBus()
{
    m_copier.stop();
}

bool PtyBus::attach(const QString &boardDevice, int baud)
{
    if (m_copier.isRunning())
        return false;
    auto board = std::make_unique<SerialDevice>();
    if (!board->open(boardDevice, baud))
        return false;
    m_boards.push_back(std::move(board));
    return true;
}

bool PtyBus::start()
{
    return m_master.isValid() && m_copier.start([this] { copyLoop(); });
}

QList<QByteArray> PtyBus::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void PtyBus::takeRequests(const QByteArray &bytes)
{
    const std::lock_guard lock(m_mutex);
    m_unframed.append(bytes);
    qsizetype at = 0;
    while (m_unframed.size() - at >= 8) {
        const QByteArray frame = m_unframed.mid(at, 8);
        if (holds(frame)) {
            m_requests.append(frame);
            at += 8;
        } else {
            ++at;
        }
    }
    m_unframed.remove(0, at);
}

void PtyBus::copyLoop()
{
    // toBoards[i] waits for board i to take it; toMaster holds what the boards
    // sent, in the order it came.
    const std::size_t boards = m_boards.size();
    std::vector<QByteArray> toBoards(boards);
    std::vector<bool> gone(boards, false);
    QByteArray toMaster;
    const int master = m_master.masterFd();
    for (;;) {
        std::vector<pollfd> fds(boards + 2);
        fds[0] = {master, short(POLLIN | (toMaster.isEmpty() ? 0 : POLLOUT)), 0};
        for (std::size_t i = 0; i < boards; ++i)
            fds[i + 1] = {gone[i] ? -1 : m_boards[i]->fd(), short(POLLIN | (toBoards[i].isEmpty() ? 0 : POLLOUT)), 0};
        fds[boards + 1] = {m_copier.wakeFd(), POLLIN, 0};
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[boards + 1].revents)
            return;

        char buffer[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray bytes(buffer, n);
                takeRequests(bytes);
                for (QByteArray &pending : toBoards)
                    pending.append(bytes);
            }
        }
        for (std::size_t i = 0; i < boards; ++i) {
            // A board that went away is off the line.
            if ((fds[i + 1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[i + 1].revents & POLLIN)) {
                gone[i] = true;
                toBoards[i].clear();
            }
            if (fds[i + 1].revents & POLLIN) {
                const ssize_t n = ::read(m_boards[i]->fd(), buffer, sizeof buffer);
                if (n > 0)
                    toMaster.append(buffer, n);
            }
        }
        if (!toMaster.isEmpty()) {
            const ssize_t n = ::write(master, toMaster.constData(), size_t(toMaster.size()));
            if (n > 0)
                toMaster.remove(0, n);
        }
        for (std::size_t i = 0; i < boards; ++i) {
            if (gone[i] || toBoards[i].isEmpty())
                continue;
            const ssize_t n = ::write(m_boards[i]->fd(), toBoards[i].constData(), size_t(toBoards[i].size()));
            if (n > 0)
                toBoards[i].remove(0, n);
        }
    }
}

} // namespace envpanel
