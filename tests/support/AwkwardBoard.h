#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace envpanel {

// A board played on the master side of a pseudo-terminal, on a thread of its
// own, that answers the window's requests awkwardly: late, byte by byte, or in
// two pieces at a random point. It answers the address read at 250, the
// measurement read (registers 0929 11D7 0064 01C2, then zeros), the address
// change (from its old address, carrying the new one) and nothing else.
//
// It counts what a real slave would suffer: a request whose first byte comes
// while the reply to the one before is still due (not yet all sent).
class AwkwardBoard
{
public:
    enum class Manner { Late, Trickle, Split };
    struct Style {
        Manner manner = Manner::Late;
        int lateMs = 30;        // Late: the whole reply this long after the request
        int byteGapMs = 1;      // Trickle: one byte every this many ms
        unsigned seed = 1;      // Split: where the reply parts, and for how long
    };

    AwkwardBoard(int masterFd, int address, Style style);
    ~AwkwardBoard();
    AwkwardBoard(const AwkwardBoard &) = delete;
    AwkwardBoard &operator=(const AwkwardBoard &) = delete;

    int address() const { return m_address; }
    int requests() const { return m_requests; }
    // Requests that began while a reply was due.
    int requestsWhileReplyDue() const { return m_collisions; }
    int measurementReplies() const { return m_measurements; }

    // The board's registers, as it sends them.
    static constexpr std::uint16_t registers[4] = {0x0929, 0x11D7, 0x0064, 0x01C2};

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        QByteArray bytes;
    };

    void run();
    void take(const QByteArray &bytes);
    QByteArray answer(const QByteArray &request);
    void schedule(const QByteArray &reply);

    const int m_fd;
    const Style m_style;
    std::mt19937 m_random;
    std::atomic<int> m_address;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_collisions{0};
    std::atomic<int> m_measurements{0};
    std::atomic<bool> m_stop{false};
    QByteArray m_received;
    bool m_inFrame = false; // the first byte of a request has come
    std::deque<Chunk> m_out;
    std::thread m_thread;
};

} // namespace envpanel
