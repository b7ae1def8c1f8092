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
// The most the allowance grows to when a board answers later than it.
inline constexpr int longestAllowanceMs = 1000;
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
    // A frame that could have been this try's reply was taken, for coming too
    // soon, as the late answer to the same request before.
    bool soonAnswerTaken = false;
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
        // 0: the reply window is the wire time of request and reply plus an
        // allowance that follows the board: board::answerAllowanceMs, grown to
        // half as much again as the longest answer lately seen (late ones
        // too), up to board::longestAllowanceMs. Above 0: this time-out
        // instead of the allowance.
        int timeoutMs = 0;
        int retries = 0;
        bool retrySilent = true;
        // Whether an accepted reading carries the value boxes' texts (DecodedReply::values).
        ValueTexts valueTexts = ValueTexts::Made;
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
    // The line is held for the late answer to a request that has ended.
    bool holding() const { return m_holdUntilUs >= 0; }
    bool inFlight() const { return m_inFlight.has_value(); }
    // The actions since the last call, in order.
    std::vector<Action> takeActions();
    // The same into into, emptied first; into and the schedule swap their
    // storage, so a caller that keeps into allocates nothing a cycle.
    void takeActions(std::vector<Action> &into);

    const LineRecord &record() const { return m_record; }
    void clearRecord() { m_record.clear(); }

    // The receive threshold a request arms: its whole reply. A shorter answer
    // (a refusal, a reply cut short) comes with the line's receive time-out.
    static int receiveThreshold(const Request &request);
    // The reply window's end for a request whose last byte left at sentUs.
    std::int64_t windowEndUs(const Request &request, std::int64_t sentUs) const;
    // What the window allows beyond the wire times, in force now.
    int allowanceMs() const;

    // How long the line stays held, past the reply window of a try that ended
    // without its reply, for a late answer to show before a request it could
    // pass for goes out: longer once late answers have been seen.
    static constexpr std::int64_t holdQuietUs = 100'000;

private:
    using Held = schedule::Held;
    using Flight = schedule::Flight;

    void pump(std::int64_t nowUs);
    bool lineFree(std::int64_t nowUs) const;
    void writeNext(std::int64_t nowUs);
    void endTry(Outcome outcome, std::int64_t nowUs);
    // The request in flight is done with: its buffers go to m_spare.
    void endFlight();
    // The ending of the request in flight as its last try left it.
    Exchange endingOf(const Flight &flight, Outcome outcome) const;
    // The same with the reply and its bytes given.
    Exchange endingOf(const Flight &flight, Outcome outcome, DecodedReply reply,
                      std::vector<std::uint8_t> replyFrame) const;
    void finish(Exchange ending);
    void takeLate(std::span<const std::uint8_t> bytes, std::int64_t nowUs);
    // A try ended without its reply (or a retried request was answered):
    // what comes for it now is late, and the line is held a while.
    void watchLate(const Flight &flight);
    // Until when request waits for a late answer it could be taken for; -1: it need not.
    std::int64_t heldUntilUs(const Request &request, std::int64_t nowUs) const;
    // The watch moves on from another request (id is the new one's): its hold stays.
    void keepEarlierHold(std::uint64_t id);
    // The board's answer beyond its wire time, from a reply or a late one.
    void answerSeen(std::int64_t answerUs);
    std::int64_t gapUs() const;

    int m_baud = 9600;
    Policy m_policy;
    std::uint64_t m_nextId = 1;
    std::deque<Held> m_held;
    std::optional<Flight> m_inFlight;
    // The last flight's buffers, taken up by the next one: a request a cycle
    // needs none allocated anew.
    Flight m_spare;
    // The last request that ended without its reply: what comes now may be it.
    LateReplyWatch m_late;
    // When the line last carried a byte either way, and until when a cancelled
    // request's reply may still come.
    std::int64_t m_lastLineUs = -1;
    std::int64_t m_reservedUntilUs = -1;
    // Until when a late answer is waited for; -1: none.
    std::int64_t m_holdUntilUs = -1;
    // The hold of the request watched before, when another station's exchange
    // came in between: its late answer may still come.
    struct EarlierHold {
        Request request;
        std::int64_t untilUs = 0;
    };
    std::optional<EarlierHold> m_earlierHold;
    // The board's longest answer lately, beyond its reply's wire time: the
    // longest seen, decaying an eighth of the way towards each shorter one.
    std::int64_t m_answerUs = 0;
    // No reply completes sooner than its own wire time after its request:
    // cleared once one does, on a line that hands bytes on faster than the
    // wire carries them (a pseudo-terminal, a gateway at another rate).
    bool m_lineTimed = true;
    // A vector: taking none, as every drain ends by, allocates nothing.
    std::vector<Action> m_actions;
    LineRecord m_record;
};

} // namespace envpanel
