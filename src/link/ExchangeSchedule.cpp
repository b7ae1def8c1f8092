#include "link/ExchangeSchedule.h"

#include "link/WireTime.h"

#include <algorithm>

namespace envpanel {

namespace {

bool retried(Outcome outcome, bool retrySilent)
{
    switch (outcome) {
    case Outcome::Silent:
        return retrySilent;
    case Outcome::Checksum:
    case Outcome::WrongStation:
    case Outcome::WrongFunctionOrLength:
        return true;
    default:
        // A reply, the board's refusal or a lost line: sending again changes nothing.
        return false;
    }
}

} // namespace

ExchangeSchedule::ExchangeSchedule(int baud)
{
    setBaud(baud);
}

void ExchangeSchedule::setBaud(int baud)
{
    m_baud = std::max(50, baud);
}

void ExchangeSchedule::setPolicy(const Policy &policy)
{
    m_policy = policy;
    m_policy.timeoutMs = std::max(0, policy.timeoutMs);
    m_policy.retries = std::max(0, policy.retries);
}

int ExchangeSchedule::receiveThreshold(const Request &request)
{
    // A request no reply can answer still hands on what comes, byte by byte.
    return std::max(1, replyLength(request));
}

std::int64_t ExchangeSchedule::gapUs() const
{
    return frameGapUs(m_baud);
}

std::int64_t ExchangeSchedule::windowEndUs(const Request &request, std::int64_t sentUs) const
{
    const int allowanceMs = m_policy.timeoutMs > 0 ? m_policy.timeoutMs : board::answerAllowanceMs;
    return sentUs + wireTimeUs(replyLength(request), m_baud) + std::int64_t(allowanceMs) * 1000;
}

std::uint64_t ExchangeSchedule::submit(const Request &request, Hold hold, std::int64_t nowUs,
                                       std::span<const std::uint8_t> wire)
{
    Held held;
    const std::uint64_t id = m_nextId++;
    held.id = id;
    held.request = request;
    held.latestOnly = hold == Hold::LatestOnly;
    if (wire.empty())
        held.wire.assign(request.frame.begin(), request.frame.end());
    else
        held.wire.assign(wire.begin(), wire.end());

    bool placed = false;
    if (hold == Hold::LatestOnly) {
        // A held poll is replaced in its place in the line: it never went out.
        for (Held &waiting : m_held) {
            if (!waiting.latestOnly)
                continue;
            Exchange replaced;
            replaced.id = waiting.id;
            replaced.request = waiting.request;
            finish(std::move(replaced));
            waiting = std::move(held);
            placed = true;
            break;
        }
    }
    if (!placed)
        m_held.push_back(std::move(held));
    pump(nowUs);
    return id;
}

void ExchangeSchedule::received(std::span<const std::uint8_t> bytes, std::int64_t nowUs)
{
    if (bytes.empty())
        return;
    m_lastLineUs = std::max(m_lastLineUs, nowUs);
    if (!m_inFlight || !m_inFlight->onLine) {
        if (m_late.takeIdle(bytes))
            takeLate(m_late.idle());
        pump(nowUs);
        return;
    }

    Flight &flight = *m_inFlight;
    flight.events.emplace_back(flight.bytes.size(), nowUs);
    schedule::appendKept(flight.bytes, bytes);
    ReplyMatcher::Outcome matched = flight.matcher.feed(bytes);
    switch (matched.verdict) {
    case ReplyMatcher::Verdict::Accepted:
    case ReplyMatcher::Verdict::Exception: {
        // A board answers in turn: a frame that also answers the different
        // request before, which went unanswered, is that one's late reply.
        if (m_late.watching() && m_late.request().frame != flight.held.request.frame
            && m_late.answeredBy(matched.frame)) {
            const auto at = std::search(flight.bytes.begin(), flight.bytes.end(),
                                        matched.frame.begin(), matched.frame.end());
            const std::vector<std::uint8_t> rest(
                at == flight.bytes.end() ? flight.bytes.end() : at + std::ptrdiff_t(matched.frame.size()),
                flight.bytes.end());
            takeLate(matched.frame);
            // This request's own reply may follow, in these bytes or later ones.
            flight.bytes.clear();
            flight.events.clear();
            flight.matcher.expect(flight.held.request);
            if (!rest.empty()) {
                received(rest, nowUs);
                return;
            }
            break;
        }
        const bool accepted = matched.verdict == ReplyMatcher::Verdict::Accepted;
        Exchange ending = endingOf(flight, accepted ? Outcome::Accepted : Outcome::Exception);
        ending.exceptionCode = matched.exceptionCode;
        ending.reply = std::move(matched.reply);
        ending.replyFrame = std::move(matched.frame);
        // When the reply's first byte came: the event that brought it.
        ending.firstByteUs = nowUs;
        ending.lastByteUs = nowUs;
        const auto at = std::search(flight.bytes.begin(), flight.bytes.end(),
                                    ending.replyFrame.begin(), ending.replyFrame.end());
        if (at != flight.bytes.end()) {
            const std::size_t offset = std::size_t(at - flight.bytes.begin());
            for (const auto &[start, when] : flight.events) {
                if (start > offset)
                    break;
                ending.firstByteUs = when;
            }
        }
        m_record.addEnding(ending, m_baud, flight.bytes.size());
        m_inFlight.reset();
        m_late.clear();
        finish(std::move(ending));
        break;
    }
    case ReplyMatcher::Verdict::Pending:
        break;
    case ReplyMatcher::Verdict::Refused:
        // Bytes that are not the reply end nothing: noise as the line turns
        // round may come before it, and the reply is due until its window has
        // passed.
        if (m_late.answeredBy(flight.bytes)) {
            // The answer to the request before: this one's may still come, and
            // these bytes are no part of how it ends.
            takeLate(flight.bytes);
            flight.bytes.clear();
            flight.events.clear();
            flight.matcher.expect(flight.held.request);
        }
        break;
    }
    pump(nowUs);
}

void ExchangeSchedule::takeLate(std::span<const std::uint8_t> bytes)
{
    Action late;
    late.kind = Action::Kind::Late;
    late.request = m_late.request();
    late.bytes.assign(bytes.begin(), bytes.end());
    m_record.addLate(late.request.frame[0]);
    m_actions.push_back(std::move(late));
    m_late.clear();
}

void ExchangeSchedule::advance(std::int64_t nowUs)
{
    pump(nowUs);
}

void ExchangeSchedule::pump(std::int64_t nowUs)
{
    for (;;) {
        if (m_inFlight && m_inFlight->onLine) {
            const Flight &flight = *m_inFlight;
            if (nowUs >= flight.windowEndUs) {
                endTry(flight.matcher.classify(), nowUs);
                continue;
            }
            return;
        }
        if ((!m_inFlight && m_held.empty()) || !lineFree(nowUs))
            return;
        writeNext(nowUs);
    }
}

bool ExchangeSchedule::lineFree(std::int64_t nowUs) const
{
    if (m_inFlight && m_inFlight->onLine)
        return false;
    if (m_lastLineUs >= 0 && nowUs < m_lastLineUs + gapUs())
        return false;
    return nowUs >= m_reservedUntilUs;
}

void ExchangeSchedule::writeNext(std::int64_t nowUs)
{
    if (!m_inFlight) {
        m_inFlight.emplace();
        m_inFlight->held = std::move(m_held.front());
        m_held.pop_front();
    }
    // Whatever came since the last exchange and was no late reply is nobody's.
    if (const std::size_t stray = m_late.dropIdle())
        m_record.addStrayBytes(0, stray);

    Flight &flight = *m_inFlight;
    ++flight.tries;
    flight.onLine = true;
    flight.writtenUs = nowUs;
    flight.sentUs = nowUs + wireTimeUs(int(flight.held.wire.size()), m_baud);
    flight.windowEndUs = windowEndUs(flight.held.request, flight.sentUs);
    flight.matcher.expect(flight.held.request);
    flight.bytes.clear();
    flight.events.clear();
    flight.lineBeforeUs = m_lastLineUs;
    m_lastLineUs = flight.sentUs;

    Action write;
    write.kind = Action::Kind::Write;
    write.id = flight.held.id;
    write.request = flight.held.request;
    write.bytes = flight.held.wire;
    write.receiveThreshold = receiveThreshold(flight.held.request);
    m_actions.push_back(std::move(write));
}

void ExchangeSchedule::endTry(Outcome outcome, std::int64_t nowUs)
{
    Flight &flight = *m_inFlight;
    flight.onLine = false;
    const bool lost = outcome == Outcome::PortLost;
    // A reply cut short by the window's end may yet be completed: it is late then.
    m_late.clear();
    if (!lost)
        m_late.watch(flight.held.request, flight.sentUs, flight.bytes);
    if (!lost && flight.tries <= m_policy.retries && retried(outcome, m_policy.retrySilent))
        return; // written again once the line is free

    Exchange ending = endingOf(flight, outcome);
    m_record.addEnding(ending, m_baud, flight.bytes.size());
    m_inFlight.reset();
    (void)nowUs;
    finish(std::move(ending));
}

Exchange ExchangeSchedule::endingOf(const Flight &flight, Outcome outcome) const
{
    Exchange ending;
    ending.id = flight.held.id;
    ending.request = flight.held.request;
    ending.outcome = outcome;
    ending.tries = flight.tries;
    ending.replyFrame = flight.bytes;
    ending.writtenUs = flight.writtenUs;
    ending.sentUs = flight.sentUs;
    if (!flight.events.empty()) {
        ending.firstByteUs = flight.events.front().second;
        ending.lastByteUs = flight.events.back().second;
    }
    return ending;
}

void ExchangeSchedule::finish(Exchange ending)
{
    Action done;
    done.kind = Action::Kind::Finish;
    done.id = ending.id;
    done.request = ending.request;
    done.ending = std::move(ending);
    m_actions.push_back(std::move(done));
}

void ExchangeSchedule::writeFailed(std::int64_t nowUs)
{
    if (!m_inFlight || !m_inFlight->onLine)
        return;
    // Nothing went out: the line is as it was before.
    m_lastLineUs = m_inFlight->lineBeforeUs;
    endTry(Outcome::PortLost, nowUs);
    pump(nowUs);
}

void ExchangeSchedule::lineLost(std::int64_t nowUs)
{
    if (m_inFlight)
        endTry(Outcome::PortLost, nowUs);
    while (!m_held.empty()) {
        Exchange never;
        never.id = m_held.front().id;
        never.request = m_held.front().request;
        never.outcome = Outcome::PortLost;
        m_held.pop_front();
        finish(std::move(never));
    }
    m_late.clear();
}

void ExchangeSchedule::cancelAll(std::int64_t nowUs)
{
    while (!m_held.empty()) {
        Exchange never;
        never.id = m_held.front().id;
        never.request = m_held.front().request;
        m_held.pop_front();
        finish(std::move(never));
    }
    if (!m_inFlight)
        return;
    Flight &flight = *m_inFlight;
    if (flight.onLine) {
        // Its reply may still come: the line is not the next request's before then.
        m_reservedUntilUs = std::max(m_reservedUntilUs, flight.windowEndUs);
        m_late.watch(flight.held.request, flight.sentUs, flight.bytes);
    }
    Exchange ending = endingOf(flight, Outcome::Silent);
    // Only the bytes are the last try's: it ended before its events were read.
    ending.firstByteUs = 0;
    ending.lastByteUs = 0;
    m_inFlight.reset();
    (void)nowUs;
    finish(std::move(ending));
}

std::optional<std::int64_t> ExchangeSchedule::nextDeadlineUs() const
{
    if (m_inFlight && m_inFlight->onLine)
        return m_inFlight->windowEndUs;
    if (!m_inFlight && m_held.empty())
        return std::nullopt;
    return std::max(m_lastLineUs >= 0 ? m_lastLineUs + gapUs() : 0, m_reservedUntilUs);
}

std::deque<ExchangeSchedule::Action> ExchangeSchedule::takeActions()
{
    std::deque<Action> taken;
    taken.swap(m_actions);
    return taken;
}

} // namespace envpanel
