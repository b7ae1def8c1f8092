#pragma once

#include "board-sim/BoardModel.h"
#include "board-sim/SimOptions.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace envpanel {

// The board's end of the serial line: a pseudo-terminal, the framing of what
// arrives, the timing of replies and the faults. One thread, one poll() loop.
class BoardLink
{
public:
    explicit BoardLink(const SimOptions &options);
    ~BoardLink();
    BoardLink(const BoardLink &) = delete;
    BoardLink &operator=(const BoardLink &) = delete;

    bool open(std::string &error);
    const std::string &devicePath() const { return m_devicePath; }
    // Runs until a signal sets stopRequested or the board goes away (--exit-after).
    void run(const volatile sig_atomic_t &stopRequested);

private:
    using Nanoseconds = std::int64_t;

    struct PendingRequest
    {
        std::array<std::uint8_t, 8> frame;
        Nanoseconds due;
    };
    struct Outgoing
    {
        std::vector<std::uint8_t> bytes;
        Nanoseconds due = 0;
        Nanoseconds startAt = 0;
        std::size_t sent = 0;
        bool started = false;
        bool paced = false;
        bool last = false; // the board goes away once this is out
    };

    static Nanoseconds now();
    // A board as the options describe it, its values drawn from seed.
    static BoardModel newBoard(const SimOptions &options, std::uint32_t seed);
    int currentBaud() const;
    Nanoseconds characterTime() const;
    Nanoseconds silenceTime() const;

    void receive(Nanoseconds at);
    // A master closed the device, or died with it open.
    void masterClosed();
    void takeFrames();
    void dropStaleBytes(Nanoseconds at);
    void handleDueRequests(Nanoseconds at);
    void handleRequest(const std::array<std::uint8_t, 8> &frame, Nanoseconds at);
    // The production line: whether a board is on it at this moment, plugging
    // in the next one when its time has come.
    bool boardOnLine(Nanoseconds at);
    void afterAnswer(const std::array<std::uint8_t, 8> &frame, Nanoseconds at);
    void applyFaults(std::vector<std::uint8_t> &reply, std::uint8_t function, Nanoseconds &due);
    void pumpOutput(Nanoseconds at);
    Nanoseconds nextDeadline(Nanoseconds at) const;
    // Bytes the next paced write takes: up to a FIFO's worth.
    std::size_t nextChunk(const Outgoing &out) const;
    bool outputDrained(Nanoseconds at);
    std::vector<std::uint8_t> randomBytes(std::size_t count);
    void log(const std::string &line) const;

    SimOptions m_options;
    BoardModel m_model;
    std::mt19937 m_noise;
    int m_master = -1;
    int m_slave = -1;
    int m_closes = -1; // inotify: the device's closes
    std::string m_devicePath;
    bool m_linked = false;

    std::vector<std::uint8_t> m_received;
    Nanoseconds m_wireEnd = 0; // when the last byte received was (or would be) complete
    Nanoseconds m_charTime = 0; // character time of the frame being received
    std::deque<PendingRequest> m_pending;
    std::deque<Outgoing> m_output;
    Nanoseconds m_lineFreeAt = 0;
    bool m_outputBlocked = false;

    long m_answered = 0;
    int m_boardsPlugged = 1; // of lineBoards
    bool m_boardOff = false;
    Nanoseconds m_offSince = 0;
    bool m_flooded = false;
    bool m_leaving = false; // the last reply is queued; no more requests
    bool m_closing = false; // the last reply is out; wait until it is read
    Nanoseconds m_closeNoEarlier = 0;
    Nanoseconds m_closeDeadline = 0;
};

} // namespace envpanel
