// The master's schedule under arbitrary interleavings of requests of every
// kind, receive events and steps of time, with a board that answers, garbles,
// refuses, stays silent or answers late as the input says. Two properties:
// - a reply is taken only when it is a reply to the request in flight that the
//   input put on the line since that request was last written, and never the
//   late answer to the different request before it;
// - no request is written while a reply is due: the line has been quiet for
//   the frame gap since the last byte either way, and the request before has
//   been answered or refused, or its reply window has passed;
// - after a try ended without its answer, a request that answer could pass
//   for (the same station, or the address read at 250 on either side) goes
//   out only once the answer has come late or the line has been held for
//   ExchangeSchedule::holdQuietUs past the reply window.
//
// Input: the line's rate and the policy, then operations of an opcode byte and
// its operands.
#include "core/Crc16.h"
#include "link/ExchangeSchedule.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

using namespace envpanel;

namespace {

// Says which property failed, for the crash report.
void requireAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_master: property at line %d fails\n", line);
        std::abort();
    }
}
#define require(condition) requireAt((condition), __LINE__)

struct Input {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;
    bool empty() const { return at >= size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The line's timing told from the line's rules: ten bits a character, and 3.5
// characters of silence (1750 us above 19200 baud).
std::int64_t wireUs(std::size_t bytes, int baud)
{
    return std::int64_t(bytes) * 10'000'000 / baud;
}

std::int64_t gapUs(int baud)
{
    return baud > 19200 ? 1750 : 35'000'000 / baud / 10;
}

std::size_t replyBytes(const Request &request)
{
    switch (request.kind) {
    case RequestKind::Measurement: return request.frame[5] > 125 ? 0 : 2 * std::size_t(request.frame[5]) + 5;
    case RequestKind::AddressChange: return 6;
    case RequestKind::AddressRead: return 7;
    case RequestKind::DeviceInfo: return 16;
    case RequestKind::CoilWrite: return 8;
    }
    return 0;
}

void appendCrc(std::vector<std::uint8_t> &frame)
{
    const std::uint16_t crc = crc16Modbus(frame);
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
}

// The board's reply to request, its variable bytes from the input.
std::vector<std::uint8_t> replyTo(const Request &request, Input &in)
{
    const RequestFrame &q = request.frame;
    std::vector<std::uint8_t> r;
    switch (request.kind) {
    case RequestKind::Measurement:
        if (q[5] > 125)
            return {};
        r = {q[0], q[1], std::uint8_t(2 * q[5])};
        for (int i = 0; i < 2 * q[5]; ++i)
            r.push_back(in.byte());
        break;
    case RequestKind::AddressChange:
        r = {q[0], 0x06, 0x0B, q[5]};
        break;
    case RequestKind::AddressRead: {
        const std::uint8_t own = std::uint8_t(1 + in.byte() % 250);
        r = {own, 0x03, 0x02, 0x00, own};
        break;
    }
    case RequestKind::DeviceInfo:
        r = {q[0], q[1], 0x0B};
        for (int i = 0; i < 11; ++i)
            r.push_back(in.byte());
        break;
    case RequestKind::CoilWrite:
        r.assign(q.begin(), q.begin() + 6);
        break;
    }
    appendCrc(r);
    return r;
}

// Standard firmware answers the address change with the echo of the write.
bool isEcho(const Request &request, std::span<const std::uint8_t> r)
{
    const RequestFrame &q = request.frame;
    return request.kind == RequestKind::AddressChange && q[1] == 0x06 && q[2] == 0x0B && q[3] == 0 && q[4] == 0
        && r.size() == q.size() && std::equal(r.begin(), r.end(), q.begin());
}

bool isReplyAskedFor(const Request &request, std::span<const std::uint8_t> r)
{
    const RequestFrame &q = request.frame;
    if (isEcho(request, r))
        return true;
    if (r.size() != replyBytes(request) || r.size() < 4 || !checksumHolds(r))
        return false;
    switch (request.kind) {
    case RequestKind::Measurement:
        return r[0] == q[0] && r[1] == q[1] && (r[1] & 0x80) == 0 && r[2] == 2 * q[5];
    case RequestKind::AddressChange:
        return r[0] == q[0] && r[1] == 0x06 && r[2] == 0x0B && r[3] == q[5];
    case RequestKind::AddressRead:
        return r[0] >= 1 && r[0] <= 250 && r[1] == 0x03 && r[2] == 0x02;
    case RequestKind::DeviceInfo:
        return r[0] == q[0] && r[1] == q[1];
    case RequestKind::CoilWrite:
        return std::equal(r.begin(), r.end(), q.begin());
    }
    return false;
}

bool holdsReplyAskedFor(const Request &request, const std::vector<std::uint8_t> &bytes)
{
    const std::size_t n = replyBytes(request);
    for (std::size_t at = 0; n > 0 && at + n <= bytes.size(); ++at) {
        if (isReplyAskedFor(request, std::span(bytes).subspan(at, n)))
            return true;
        if (at + request.frame.size() <= bytes.size() && isEcho(request, std::span(bytes).subspan(at, request.frame.size())))
            return true;
    }
    return false;
}

bool contains(const std::vector<std::uint8_t> &stream, const std::vector<std::uint8_t> &frame)
{
    return !frame.empty() && std::search(stream.begin(), stream.end(), frame.begin(), frame.end()) != stream.end();
}

struct Try {
    std::uint64_t id = 0;
    Request request;
    std::int64_t writtenUs = 0;
    std::int64_t sentUs = 0;
    std::int64_t windowEndUs = 0;
    // Everything the line brought since this try was written.
    std::vector<std::uint8_t> stream;
    // Only late answers to the request before came: nothing may be taken.
    bool onlyLate = true;
    bool ended = false;
    bool answered = false;  // accepted or refused by the board
    bool cancelled = false;
    bool finished = false; // its request has ended
    bool failed = false; // its write failed: nothing went out
    bool lost = false;   // the line went away under it
    bool lateCame = false; // the late answer to it came, or the line went away after it
    std::int64_t lineBeforeUs = 0;
};

// Whether the late answer to one request could pass for the reply to another.
bool mayPassFor(const Request &late, const Request &next)
{
    return late.frame[0] == next.frame[0] || late.frame[0] == addressReadStation
            || next.frame[0] == addressReadStation;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in{data, size};
    static constexpr int rates[] = {1200, 9600, 19200, 38400, 115200};
    const int baud = rates[in.byte() % 5];
    ExchangeSchedule::Policy policy;
    const std::uint8_t p = in.byte();
    policy.timeoutMs = (p & 3) == 0 ? 0 : (p & 3) * 40;
    policy.retries = (p >> 2) % 3;
    policy.retrySilent = (p & 0x10) != 0;
    ExchangeSchedule schedule(baud);
    schedule.setPolicy(policy);
    const std::int64_t allowanceUs = std::int64_t(policy.timeoutMs > 0 ? policy.timeoutMs : board::answerAllowanceMs) * 1000;

    std::int64_t now = 1'000'000;
    std::int64_t lastLineUs = -1'000'000;
    std::vector<Try> tries;
    // The late answer the board may still give to the last request left unanswered.
    std::optional<Request> unanswered;
    std::size_t unansweredTry = 0;
    std::size_t submitted = 0, ended = 0;

    auto inFlight = [&]() -> Try * {
        return !tries.empty() && !tries.back().ended ? &tries.back() : nullptr;
    };
    auto check = [&] {
        for (ExchangeSchedule::Action &a : schedule.takeActions()) {
            if (a.kind == ExchangeSchedule::Action::Kind::Write) {
                require(a.bytes.size() >= 8);
                if (!tries.empty()) {
                    Try &before = tries.back();
                    if (!before.failed && !before.lost) {
                        // The line quiet for the frame gap since its last byte either way.
                        require(now >= before.sentUs + gapUs(baud));
                        require(now >= lastLineUs + gapUs(baud));
                        // Answered (a cancelled request's reply may still come), or
                        // its window passed.
                        require((before.answered && !before.cancelled) || now >= before.windowEndUs);
                        // Held for its late answer.
                        if ((!before.answered || before.cancelled) && !before.lateCame
                            && mayPassFor(before.request, a.request))
                            require(now >= before.windowEndUs + ExchangeSchedule::holdQuietUs);
                        // A try ended without its answer and is tried again.
                        if (!before.answered && !before.finished) {
                            unanswered = before.request;
                            unansweredTry = tries.size() - 1;
                        }
                    } else {
                        require(now >= lastLineUs + gapUs(baud));
                    }
                    before.ended = true;
                }
                Try t;
                t.id = a.id;
                t.request = a.request;
                t.writtenUs = now;
                t.sentUs = now + wireUs(a.bytes.size(), baud);
                // The standard echo of the address write, two bytes longer, may answer it.
                const std::size_t longest = a.request.kind == RequestKind::AddressChange ? 8 : replyBytes(a.request);
                t.windowEndUs = t.sentUs + wireUs(longest, baud) + allowanceUs;
                t.lineBeforeUs = lastLineUs;
                tries.push_back(std::move(t));
                lastLineUs = tries.back().sentUs;
            } else if (a.kind == ExchangeSchedule::Action::Kind::Late) {
                // Whatever brought it (noise can form a frame too), the late
                // answer to the last try of that request has shown.
                for (auto it = tries.rbegin(); it != tries.rend(); ++it) {
                    if (it->ended && it->request.frame == a.request.frame) {
                        it->lateCame = true;
                        break;
                    }
                }
            } else if (a.kind == ExchangeSchedule::Action::Kind::Finish) {
                ++ended;
                const Exchange &e = a.ending;
                Try *last = nullptr;
                for (auto it = tries.rbegin(); it != tries.rend(); ++it) {
                    if (it->id == e.id) {
                        last = &*it;
                        break;
                    }
                }
                require(e.tries == 0 || last);
                if (e.outcome == Outcome::Accepted) {
                    require(last && e.tries > 0);
                    require(isReplyAskedFor(e.request, e.replyFrame));
                    require(contains(last->stream, e.replyFrame));
                    require(!last->onlyLate);
                }
                if (last && e.tries > 0 && !last->ended) {
                    last->ended = true;
                    last->finished = true;
                    last->answered = e.outcome == Outcome::Accepted || e.outcome == Outcome::Exception;
                    last->lost = last->lost || e.outcome == Outcome::PortLost;
                    unanswered.reset();
                    if (!last->answered && e.outcome != Outcome::PortLost) {
                        unanswered = e.request;
                        unansweredTry = std::size_t(last - tries.data());
                    }
                }
            }
        }
    };

    while (!in.empty() && tries.size() < 400) {
        const std::uint8_t op = in.byte();
        switch (op % 10) {
        case 0:
        case 1: { // a request of some kind from the input's bytes
            Request r;
            r.kind = RequestKind(in.byte() % 5);
            RequestHead head{};
            for (auto &b : head)
                b = in.byte();
            if (r.kind == RequestKind::Measurement)
                head[5] = std::uint8_t(head[5] % 130);
            r = makeRequest(r.kind, head);
            schedule.submit(r, op & 0x10 ? ExchangeSchedule::Hold::LatestOnly : ExchangeSchedule::Hold::Queue, now);
            ++submitted;
            break;
        }
        case 2: // time passes
            now += std::int64_t(in.byte()) * (op & 0x20 ? 1000 : 50);
            schedule.advance(now);
            break;
        case 3: // straight to the next deadline, or a little after it
            if (const auto due = schedule.nextDeadlineUs()) {
                now = std::max(now, *due + in.byte() % 3 * 100);
                schedule.advance(now);
            }
            break;
        case 4:
        case 5: { // the board answers the request in flight, whole or in two pieces
            Try *t = inFlight();
            if (!t)
                break;
            std::vector<std::uint8_t> reply = replyTo(t->request, in);
            if (reply.empty())
                break; // no reply can answer it
            if (op & 0x40) // a garbled answer
                reply[reply.size() - 1] ^= 0x5A;
            const std::size_t cut = reply.empty() ? 0 : in.byte() % reply.size();
            for (const auto &piece : {std::span(reply).first(cut), std::span(reply).subspan(cut)}) {
                if (piece.empty())
                    continue;
                now = std::max(now, t->sentUs - 5000) + in.byte() % 4 * 500;
                t->stream.insert(t->stream.end(), piece.begin(), piece.end());
                t->onlyLate = false;
                lastLineUs = now;
                schedule.received(piece, now);
                check();
                if (!inFlight())
                    break;
            }
            break;
        }
        case 6: { // the late answer to the request left unanswered before
            if (!unanswered)
                break;
            std::vector<std::uint8_t> reply = replyTo(*unanswered, in);
            if (reply.empty())
                break;
            if (Try *t = inFlight()) {
                t->stream.insert(t->stream.end(), reply.begin(), reply.end());
                // The same request asked again: its reply is this one's as well.
                if (unanswered->frame == t->request.frame)
                    t->onlyLate = false;
                // Registers that happen to hold this one's whole reply are, on
                // the line, noise before that reply and bytes after it: taken
                // as any reply after noise is.
                if (holdsReplyAskedFor(t->request, reply))
                    t->onlyLate = false;
            }
            tries[unansweredTry].lateCame = true;
            unanswered.reset(); // a board answers once
            lastLineUs = now;
            schedule.received(reply, now);
            break;
        }
        case 7: { // noise
            std::vector<std::uint8_t> noise(1 + in.byte() % 24);
            for (auto &b : noise)
                b = in.byte();
            if (Try *t = inFlight()) {
                t->stream.insert(t->stream.end(), noise.begin(), noise.end());
                t->onlyLate = false;
            }
            lastLineUs = now;
            schedule.received(noise, now);
            break;
        }
        case 8: // the board refuses the request in flight
            if (Try *t = inFlight()) {
                std::vector<std::uint8_t> refusal{t->request.frame[0], std::uint8_t(t->request.frame[1] | 0x80),
                                                  std::uint8_t(in.byte() % 12)};
                appendCrc(refusal);
                t->stream.insert(t->stream.end(), refusal.begin(), refusal.end());
                t->onlyLate = false;
                lastLineUs = now;
                schedule.received(refusal, now);
            }
            break;
        case 9:
            switch (in.byte() % 8) {
            case 0:
                if (Try *t = inFlight())
                    t->cancelled = true;
                schedule.cancelAll(now);
                break;
            case 1:
                if (Try *t = inFlight())
                    t->lost = true;
                else if (!tries.empty())
                    tries.back().lateCame = true; // a closed port brings no late answer
                unanswered.reset();
                schedule.lineLost(now);
                break;
            case 2:
                // Only right after the write, as the master reports it.
                if (Try *t = inFlight(); t && t->writtenUs == now && !t->failed) {
                    t->failed = true;
                    lastLineUs = t->lineBeforeUs;
                    schedule.writeFailed(now);
                }
                break;
            default:
                break;
            }
            break;
        }
        check();
    }
    // Time runs on until everything has ended.
    for (int i = 0; i < 2000 && schedule.busy(); ++i) {
        const auto due = schedule.nextDeadlineUs();
        require(due.has_value());
        now = std::max(now, *due);
        schedule.advance(now);
        check();
    }
    require(!schedule.busy());
    require(ended == submitted);
    return 0;
}
