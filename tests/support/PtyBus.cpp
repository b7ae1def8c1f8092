/*
 * Runs a copier thread that polls the master side, the boards' devices and a wake descriptor, and
 * carries bytes between them through queues. The boards, the queues and the two switches have no
 * lock: methods that change them stop the copier first and restart it if start() had succeeded.
 * m_mutex covers only the request and traffic records, which requests() and traffic() copy out
 * while the thread runs. With collisions on, what boards send waits in fromBoard until
 * releaseAnswers() merges it.
 */
#include "support/PtyBus.h"

#include "core/Crc16.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace envpanel {

namespace {

using Clock = std::chrono::steady_clock;

// Answers to one request reach the bus within a few milliseconds of each other,
// more on a loaded machine; a board quiet for this long has finished its answer.
constexpr auto answerSettle = std::chrono::milliseconds(15);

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

// The device is opened before the copier stops, so a failed open leaves a running line
// undisturbed.
bool PtyBus::attach(const QString &boardDevice, int baud)
{
    auto device = std::make_unique<SerialDevice>();
    if (!device->open(boardDevice, baud))
        return false;
    // The copier owns the boards while it runs: it stops for the change.
    m_copier.stop();
    Board board;
    termios settings{};
    // The speed is read back from the terminal instead of being derived from baud: a rate
    // SerialDevice does not know is set as 9600, and that is what the master's rate must be
    // compared with.
    if (::tcgetattr(device->fd(), &settings) == 0)
        board.speed = unsigned(cfgetospeed(&settings));
    board.device = std::move(device);
    board.path = boardDevice;
    m_boards.push_back(std::move(board));
    return !m_started || m_copier.start([this] { copyLoop(); });
}

bool PtyBus::detach(const QString &boardDevice)
{
    const auto it = std::find_if(m_boards.begin(), m_boards.end(),
                                 [&](const Board &b) { return b.path == boardDevice; });
    if (it == m_boards.end())
        return false;
    m_copier.stop();
    // Erasing the entry destroys its SerialDevice, which closes the descriptor; bytes still queued
    // for or from this board go with it.
    m_boards.erase(it);
    return !m_started || m_copier.start([this] { copyLoop(); });
}

void PtyBus::setCollisions(bool on)
{
    m_copier.stop();
    m_collisions = on;
    if (m_started)
        m_copier.start([this] { copyLoop(); });
}

void PtyBus::setRatesMatter(bool on)
{
    m_copier.stop();
    m_ratesMatter = on;
    if (m_started)
        m_copier.start([this] { copyLoop(); });
}

bool PtyBus::start()
{
    // m_started records that the line is meant to run. Until it is true, attach(), detach() and
    // the switches change the state and leave the copier stopped.
    m_started = m_master.isValid() && m_copier.start([this] { copyLoop(); });
    return m_started;
}

QList<QByteArray> PtyBus::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<PtyBus::Traffic> PtyBus::traffic() const
{
    const std::lock_guard lock(m_mutex);
    return m_traffic;
}

// Slides an eight-byte window over what the master wrote: a window whose checksum holds is
// recorded and skipped whole, otherwise the start moves on by one byte. Up to seven bytes stay in
// m_unframed, so a request split over two reads is still found. With ten bytes and the only frame
// starting at 2, at runs 0, 1, 2, 10 and nothing is left over.
void PtyBus::takeRequests(const QByteArray &bytes)
{
    const std::lock_guard lock(m_mutex);
    m_traffic.append({Clock::now(), true, bytes});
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

void PtyBus::releaseAnswers(bool force)
{
    const Clock::time_point now = Clock::now();
    std::vector<Board *> talking;
    for (Board &board : m_boards) {
        if (board.fromBoard.isEmpty())
            continue;
        if (!force && now - board.lastByte < answerSettle)
            return; // somebody is still talking: judge them all together
        talking.push_back(&board);
    }
    if (talking.empty())
        return;
    QByteArray line = talking.front()->fromBoard;
    for (std::size_t i = 1; i < talking.size(); ++i) {
        const QByteArray &other = talking[i]->fromBoard;
        // The part only the longer answer has is taken over unchanged, and the AND below then
        // meets itself there. For answers of 5 and 8 bytes, positions 0 to 4 are combined (0x0F
        // and 0x35 give 0x05) and 5 to 7 come from the second alone.
        if (other.size() > line.size())
            line.append(other.mid(line.size()));
        for (qsizetype k = 0; k < std::min(line.size(), other.size()); ++k)
            line[k] = char(line[k] & other[k]);
    }
    for (Board *board : talking)
        board->fromBoard.clear();
    m_toMaster.append(line);
}

void PtyBus::copyLoop()
{
    // Count and descriptor are read once per run, which is why the board list may change only
    // while the copier is stopped.
    const std::size_t boards = m_boards.size();
    const int master = m_master.masterFd();
    for (;;) {
        // Slot 0 is the master, slot i + 1 is board i and the last one wakes the thread. POLLOUT
        // is asked for only while bytes wait, since a writable terminal would otherwise end every
        // poll() at once.
        std::vector<pollfd> fds(boards + 2);
        fds[0] = {master, short(POLLIN | (m_toMaster.isEmpty() ? 0 : POLLOUT)), 0};
        bool holding = false;
        for (std::size_t i = 0; i < boards; ++i) {
            const Board &b = m_boards[i];
            // poll() ignores a negative descriptor, so a board marked gone keeps its slot and the
            // numbering holds.
            fds[i + 1] = {b.gone ? -1 : b.device->fd(), short(POLLIN | (b.toBoard.isEmpty() ? 0 : POLLOUT)), 0};
            holding = holding || !b.fromBoard.isEmpty();
        }
        fds[boards + 1] = {m_copier.wakeFd(), POLLIN, 0};
        // While an answer is held back, poll() must return without new input so that
        // releaseAnswers() can see the line has gone quiet; with nothing held it waits without
        // limit.
        const int timeout = holding ? int(std::chrono::duration_cast<std::chrono::milliseconds>(answerSettle).count()) : -1;
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Bytes still queued stay in the members, and the next run carries on with them.
        if (fds[boards + 1].revents)
            return;

        char buffer[4096];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray bytes(buffer, n);
                takeRequests(bytes);
                // The terminal's settings are the master's, whichever end asks.
                termios line{};
                const bool known = m_ratesMatter && ::tcgetattr(master, &line) == 0;
                for (Board &b : m_boards) {
                    // If rates do not matter, or the master's cannot be read, the bytes go to each
                    // board.
                    if (!known || b.speed == unsigned(cfgetospeed(&line)))
                        b.toBoard.append(bytes);
                }
            }
        }
        for (std::size_t i = 0; i < boards; ++i) {
            Board &b = m_boards[i];
            // A board that went away is off the line.
            if ((fds[i + 1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[i + 1].revents & POLLIN)) {
                b.gone = true;
                b.toBoard.clear();
            }
            if (fds[i + 1].revents & POLLIN) {
                const ssize_t n = ::read(b.device->fd(), buffer, sizeof buffer);
                if (n > 0) {
                    if (m_collisions) {
                        b.fromBoard.append(buffer, n);
                        b.lastByte = Clock::now();
                    } else {
                        m_toMaster.append(buffer, n);
                    }
                }
            }
        }
        if (m_collisions)
            releaseAnswers(false);
        if (!m_toMaster.isEmpty()) {
            // Taken before the write: the master cannot have the bytes earlier.
            const Clock::time_point handedOn = Clock::now();
            // The terminal may take only part: that part is recorded as traffic, and the rest
            // waits for the next POLLOUT.
            const ssize_t n = ::write(master, m_toMaster.constData(), size_t(m_toMaster.size()));
            if (n > 0) {
                const std::lock_guard lock(m_mutex);
                m_traffic.append({handedOn, false, m_toMaster.left(n)});
                m_toMaster.remove(0, n);
            }
        }
        for (Board &b : m_boards) {
            if (b.gone || b.toBoard.isEmpty())
                continue;
            const ssize_t n = ::write(b.device->fd(), b.toBoard.constData(), size_t(b.toBoard.size()));
            if (n > 0)
                b.toBoard.remove(0, n);
        }
    }
}

} // namespace envpanel
