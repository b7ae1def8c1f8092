/*
 * Plays a Modbus slave on a thread that the constructor starts. run() polls the descriptor and
 * hands what it reads to take(), which cuts requests out of the byte stream, asks answer() for a
 * reply and has schedule() queue it in m_out with due times. run() then writes each chunk once it
 * is due. The receive buffer and the queue are used by that thread alone; the address, the
 * counters and the stop flag are atomic because the owner uses them from outside it.
 */
#include "support/AwkwardBoard.h"

#include "core/Crc16.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace envpanel {

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

QByteArray frameOf(std::initializer_list<int> bytes)
{
    QByteArray frame;
    for (int b : bytes)
        frame.append(char(b));
    return frame;
}

// The CRC goes on low byte first, as Modbus RTU sends it: 0x1234 is appended as 34 12.
QByteArray checksummed(QByteArray frame)
{
    const std::uint16_t crc = crc16Modbus(bytesOf(frame));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

} // namespace

AwkwardBoard::AwkwardBoard(int masterFd, int address, Style style)
    : m_fd(masterFd)
    , m_style(style)
    , m_random(style.seed)
    , m_address(address)
{
    // Started last, since run() uses the members initialised above.
    m_thread = std::thread([this] { run(); });
}

AwkwardBoard::~AwkwardBoard()
{
    // The loop waits at most 5 ms in poll() before it looks at this flag again. The descriptor is
    // not closed here.
    m_stop = true;
    m_thread.join();
}

void AwkwardBoard::run()
{
    while (!m_stop) {
        int timeoutMs = 5;
        if (!m_out.empty()) {
            // Rounded up, so that poll() does not return just short of the due time and spin. An
            // overdue chunk gives a negative wait, which the clamp turns into 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_out.front().due - Clock::now());
            timeoutMs = std::clamp(int(wait.count()), 0, 5);
        }
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                take(QByteArray(buffer, n));
        }
        while (!m_out.empty() && m_out.front().due <= Clock::now()) {
            const QByteArray bytes = m_out.front().bytes;
            m_out.pop_front();
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n > 0)
                    done += n;
                else if (n < 0 && errno != EINTR && errno != EAGAIN)
                    break;
            }
        }
    }
}

void AwkwardBoard::take(const QByteArray &bytes)
{
    for (char byte : bytes) {
        if (!m_inFrame) {
            m_inFrame = true;
            if (!m_out.empty())
                ++m_collisions;
        }
        m_received.append(byte);
        if (m_received.size() < 8)
            continue;
        // Tested again after each byte from the eighth on, so stray bytes ahead of a request do no
        // harm: with one in front, the ninth byte completes a window whose checksum holds.
        const QByteArray frame = m_received.right(8);
        if (!checksumHolds(bytesOf(frame)))
            continue;
        m_received.clear();
        m_inFrame = false;
        ++m_requests;
        const QByteArray reply = answer(frame);
        if (!reply.isEmpty())
            schedule(reply);
    }
}

QByteArray AwkwardBoard::answer(const QByteArray &request)
{
    const auto at = [&](int i) { return std::uint8_t(request[i]); };
    // Held from before any change, so that the reply to an address change still carries the old
    // address.
    const int own = m_address;
    const int word2 = at(2) << 8 | at(3), word4 = at(4) << 8 | at(5);
    // Every board answers the address read at 250 with its own address.
    if (at(0) == 250 && at(1) == 0x03 && word2 == 0 && word4 == 1)
        return checksummed(frameOf({own, 0x03, 0x02, 0x00, own}));
    if (at(0) != own)
        return {};
    // Reading 4 registers from 0 gives a byte count of 8 and, with address, function and CRC, a
    // reply of 13 bytes. Registers 4 to 9 read as zero.
    if (at(1) == 0x03 && word4 >= 1 && word2 + word4 <= 10) {
        QByteArray reply = frameOf({own, 0x03, 2 * word4});
        for (int r = word2; r < word2 + word4; ++r) {
            const std::uint16_t value = r < 4 ? registers[r] : 0;
            reply.append(char(value >> 8));
            reply.append(char(value & 0xFF));
        }
        ++m_measurements;
        return checksummed(reply);
    }
    if (at(1) == 0x06 && word2 == 0x0B00 && at(4) == 0 && at(5) >= 1 && at(5) <= 250) {
        // From the old address, carrying the new one.
        m_address = at(5);
        return checksummed(frameOf({own, 0x06, 0x0B, at(5)}));
    }
    return {};
}

void AwkwardBoard::schedule(const QByteArray &reply)
{
    const Clock::time_point now = Clock::now();
    using std::chrono::milliseconds;
    switch (m_style.manner) {
    case Manner::Late:
        m_out.push_back({now + milliseconds(m_style.lateMs), reply});
        break;
    case Manner::Trickle:
        for (qsizetype i = 0; i < reply.size(); ++i)
            m_out.push_back({now + milliseconds(m_style.byteGapMs * (i + 1)), reply.mid(i, 1)});
        break;
    case Manner::Split: {
        // Both pieces get at least one byte: a 13-byte reply parts after byte 1 to 12. The second
        // piece is due 2 to 18 ms after the request, and the same seed repeats the same draws.
        const auto cut = std::uniform_int_distribution<qsizetype>(1, reply.size() - 1)(m_random);
        const auto first = milliseconds(std::uniform_int_distribution<int>(1, 10)(m_random));
        const auto second = first + milliseconds(std::uniform_int_distribution<int>(1, 8)(m_random));
        m_out.push_back({now + first, reply.left(cut)});
        m_out.push_back({now + second, reply.mid(cut)});
        break;
    }
    }
}

} // namespace envpanel
