#pragma once

#include "board/Outcome.h"
#include "board/ReplyMatcher.h"
#include "board/Request.h"
#include "link/Exchange.h"
#include "link/LateReplyWatch.h"
#include "link/LineRecord.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace envpanel {

namespace board {
// How long the board may take to answer, from the request's last byte on the
// wire to the reply's last, beyond the reply's own wire time. The simulated
// board on the line model answers in 4.0 ms (99 % within 7.0 ms, at most 7.9 ms,
// of 500 requests at 9600 baud on a machine at load 10), and one 30 ms late in
// 34.0 ms (at most 38.6 ms): 50 ms takes the late board with room to spare,
// and a board that answers at once is still polled on every tick of a 50 ms cycle.
inline constexpr int answerAllowanceMs = 50;
} // namespace board

namespace schedule {
// What the schedule keeps of a request: held, and on the line.
struct Held {
    std::uint64_t id = 0;
    Request request;
    bool latestOnly = false;
    std::vector<std::uint8_t> wire;
};
struct Flight {
    Held held;
    int tries = 0;
    bool onLine = false; // written, awaiting its reply
    std::int64_t writtenUs = 0;
    std::int64_t sentUs = 0;
    std::int64_t windowEndUs = 0;
    std::int64_t lineBeforeUs = -1; // the line's last byte before this try
    ReplyMatcher matcher;
    // What this try received, bounded, and when each event came.
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::int64_t>> events;
};
} // namespace schedule

// The decisions of the one master, without a clock or a port of its own: the
// caller hands in requests, receive events and the time (microseconds on one
// monotonic clock), and takes the actions that follow. One exchange is on the
// line at a time: a request is written only once the reply to the previous one
// has been taken, or its reply window has passed, and the line has then been
// quiet for the frame gap.
class ExchangeSchedule
{
public:
    struct Policy {
        // 0: the reply window is the wire time of request and reply plus
        // board::answerAllowanceMs. Above 0: this time-out instead of the allowance.
        int timeoutMs = 0;
        int retries = 0;
        bool retrySilent = true;
    };

    enum class Hold {
        Queue,      // kept in order and sent when its turn comes
        LatestOnly, // replaced by the next one while held, never queued
    };

    struct Action {
        enum class Kind {
            Write,  // arm the receive threshold, then write bytes (id, request)
            Finish, // ending: how a submitted request ended
            Late,   // a reply to request, which had already ended; bytes are it
        };
        Kind kind = Kind::Write;
        std::uint64_t id = 0;
        Request request;
        std::vector<std::uint8_t> bytes;
        int receiveThreshold = 0;
        Exchange ending;
    };

    explicit ExchangeSchedule(int baud = 9600);

    void setBaud(int baud);
    int baud() const { return m_baud; }
    void setPolicy(const Policy &policy);
    const Policy &policy() const { return m_policy; }

    // Holds the request and writes it when the line is free. wire: the bytes
    // to write when they are not the request's eight (empty: the frame).
    std::uint64_t submit(const Request &request, Hold hold, std::int64_t nowUs,
                         std::span<const std::uint8_t> wire = {});
    // One receive event's bytes.
    void received(std::span<const std::uint8_t> bytes, std::int64_t nowUs);
    // Time has moved on; ends what is due and writes what may go.
    void advance(std::int64_t nowUs);
    // The write asked for by the last Write action failed: it ends as PortLost.
    void writeFailed(std::int64_t nowUs);
    // The line went away: every request ends as PortLost.
    void lineLost(std::int64_t nowUs);
    // Drops every held request; the one in flight ends as silent, and the line
    // stays reserved until its reply window has passed.
    void cancelAll(std::int64_t nowUs);

    // When advance() must next be called; nullopt when nothing waits on time.
    std::optional<std::int64_t> nextDeadlineUs() const;
    bool busy() const { return m_inFlight.has_value() || !m_held.empty(); }
    bool inFlight() const { return m_inFlight.has_value(); }
    // The actions since the last call, in order.
    std::deque<Action> takeActions();

    const LineRecord &record() const { return m_record; }
    void clearRecord() { m_record.clear(); }

    // The receive threshold a request arms: its whole reply. A shorter answer
    // (a refusal, a reply cut short) comes with the line's receive time-out.
    static int receiveThreshold(const Request &request);
    // The reply window's end for a request whose last byte left at sentUs.
    std::int64_t windowEndUs(const Request &request, std::int64_t sentUs) const;

private:
    using Held = schedule::Held;
    using Flight = schedule::Flight;

    void pump(std::int64_t nowUs);
    bool lineFree(std::int64_t nowUs) const;
    void writeNext(std::int64_t nowUs);
    void endTry(Outcome outcome, std::int64_t nowUs);
    // The ending of the request in flight as its last try left it.
    Exchange endingOf(const Flight &flight, Outcome outcome) const;
    void finish(Exchange ending);
    void takeLate(std::span<const std::uint8_t> bytes);
    std::int64_t gapUs() const;

    int m_baud = 9600;
    Policy m_policy;
    std::uint64_t m_nextId = 1;
    std::deque<Held> m_held;
    std::optional<Flight> m_inFlight;
    // The last request that ended without its reply: what comes now may be it.
    LateReplyWatch m_late;
    // When the line last carried a byte either way, and until when a cancelled
    // request's reply may still come.
    std::int64_t m_lastLineUs = -1;
    std::int64_t m_reservedUntilUs = -1;
    std::deque<Action> m_actions;
    LineRecord m_record;
};

} // namespace envpanel
