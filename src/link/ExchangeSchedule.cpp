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
    m_record.setAllowanceMs(allowanceMs());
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
    m_record.setAllowanceMs(allowanceMs());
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

int ExchangeSchedule::allowanceMs() const
{
    if (m_policy.timeoutMs > 0)
        return m_policy.timeoutMs;
    // As a retransmission timer follows the round trip: room for half as much
    // again as the board's longest answer lately.
    const std::int64_t grownMs = (m_answerUs * 3 / 2 + 999) / 1000;
    return int(std::clamp<std::int64_t>(grownMs, board::answerAllowanceMs, board::longestAllowanceMs));
}

std::int64_t ExchangeSchedule::windowEndUs(const Request &request, std::int64_t sentUs) const
{
    return sentUs + wireTimeUs(longestReplyLength(request), m_baud) + std::int64_t(allowanceMs()) * 1000;
}

void ExchangeSchedule::answerSeen(std::int64_t answerUs)
{
    answerUs = std::max<std::int64_t>(0, answerUs);
    if (answerUs >= m_answerUs)
        m_answerUs = answerUs;
    else
        m_answerUs -= (m_answerUs - answerUs) / 8;
    m_record.setAllowanceMs(allowanceMs());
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
    // A request waiting for its retry still takes its answer: the late answer
    // to its last try is its own.
    if (!m_inFlight || m_inFlight->tries == 0) {
        if (m_late.takeIdle(bytes))
            takeLate(m_late.idle(), nowUs);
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
        // A board answers in turn: a frame that also answers the request
        // before, which went unanswered, is that one's late reply when the
        // request differs, or when it came too soon after this request's last
        // byte to be the answer to it: no reply is shorter than its wire time.
        const bool early = m_lineTimed && flight.onLine
                && nowUs < flight.sentUs + wireTimeUs(int(matched.frame.size()), m_baud) * 31 / 32;
        const bool another = m_late.watching() && m_late.id() != flight.held.id;
        if (another && (early || m_late.request().frame != flight.held.request.frame)
            && m_late.answeredBy(matched.frame)) {
            const auto at = std::search(flight.bytes.begin(), flight.bytes.end(),
                                        matched.frame.begin(), matched.frame.end());
            const std::vector<std::uint8_t> rest(
                at == flight.bytes.end() ? flight.bytes.end() : at + std::ptrdiff_t(matched.frame.size()),
                flight.bytes.end());
            // Taken only for coming too soon: it may yet prove this one's own.
            if (m_late.request().frame == flight.held.request.frame)
                flight.soonAnswerTaken = true;
            takeLate(matched.frame, nowUs);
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
        // With no late answer awaited, a reply sooner than the wire allows
        // shows a line that hands bytes on faster than it carries them.
        if (early && !m_late.watching())
            m_lineTimed = false;
        const bool accepted = matched.verdict == ReplyMatcher::Verdict::Accepted;
        Exchange ending = endingOf(flight, accepted ? Outcome::Accepted : Outcome::Exception,
                                   std::move(matched.reply), std::move(matched.frame));
        ending.exceptionCode = matched.exceptionCode;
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
        if (accepted)
            answerSeen(nowUs - flight.sentUs - wireTimeUs(int(ending.replyFrame.size()), m_baud));
        keepEarlierHold(flight.held.id);
        m_late.clear();
        m_holdUntilUs = -1;
        // Every try is answered: a try before the last may have been answered
        // now, and the last one's answer may still come.
        if (flight.tries > 1) {
            watchLate(flight);
            m_late.dropIdle(); // the bytes before are the reply just taken
        }
        endFlight();
        finish(std::move(ending));
        break;
    }
    case ReplyMatcher::Verdict::Pending:
        break;
    case ReplyMatcher::Verdict::Refused:
        // Bytes that are not the reply end nothing: noise as the line turns
        // round may come before it, and the reply is due until its window has
        // passed.
        if (m_late.id() != flight.held.id && m_late.answeredBy(flight.bytes)) {
            // The answer to the request before: this one's may still come, and
            // these bytes are no part of how it ends.
            takeLate(flight.bytes, nowUs);
            flight.bytes.clear();
            flight.events.clear();
            flight.matcher.expect(flight.held.request);
        }
        break;
    }
    pump(nowUs);
}

void ExchangeSchedule::takeLate(std::span<const std::uint8_t> bytes, std::int64_t nowUs)
{
    Action late;
    late.kind = Action::Kind::Late;
    late.request = m_late.request();
    late.bytes.assign(bytes.begin(), bytes.end());
    // How late, as a time-out counts: past the reply's own wire time.
    const std::int64_t answerUs = nowUs - m_late.sentUs() - wireTimeUs(int(bytes.size()), m_baud);
    m_record.addLate(late.request.frame[0], double(std::max<std::int64_t>(0, answerUs)) / 1000.0);
    m_actions.push_back(std::move(late));
    m_late.clear();
    // The answer has shown: the line is the next request's once it is quiet.
    m_holdUntilUs = -1;
    answerSeen(answerUs);
}

void ExchangeSchedule::watchLate(const Flight &flight)
{
    m_late.watch(flight.held.id, flight.held.request, flight.sentUs, flight.bytes);
    const std::int64_t replyWireUs = wireTimeUs(longestReplyLength(flight.held.request), m_baud);
    // Long enough for an answer half as late again as the longest lately seen.
    const std::int64_t grownUs = flight.sentUs + replyWireUs + m_answerUs * 3 / 2;
    const std::int64_t longestUs = flight.windowEndUs + std::int64_t(board::longestAllowanceMs) * 1000;
    m_holdUntilUs = std::min(std::max(flight.windowEndUs + holdQuietUs, grownUs), longestUs);
}

namespace {

// Whether the late answer to one request could pass for the reply to another.
// Every board answers the address read at 250, each from its own address: its
// answer can pass for any one-register read. Otherwise a late answer is from
// the station asked, and another station's request refuses it.
bool mayPassFor(const Request &late, const Request &next)
{
    return late.frame[0] == next.frame[0] || late.frame[0] == addressReadStation
            || next.frame[0] == addressReadStation;
}

} // namespace

void ExchangeSchedule::keepEarlierHold(std::uint64_t id)
{
    // Another station's exchange in the meantime does not end the wait for
    // this one's late answer.
    if (m_late.watching() && m_late.id() != id && m_holdUntilUs >= 0)
        m_earlierHold = EarlierHold{m_late.request(), m_holdUntilUs};
}

std::int64_t ExchangeSchedule::heldUntilUs(const Request &request, std::int64_t nowUs) const
{
    std::int64_t until = -1;
    if (m_holdUntilUs > nowUs && m_late.watching() && mayPassFor(m_late.request(), request))
        until = m_holdUntilUs;
    if (m_earlierHold && m_earlierHold->untilUs > nowUs && mayPassFor(m_earlierHold->request, request))
        until = std::max(until, m_earlierHold->untilUs);
    return until;
}

void ExchangeSchedule::advance(std::int64_t nowUs)
{
    pump(nowUs);
}

void ExchangeSchedule::pump(std::int64_t nowUs)
{
    if (m_holdUntilUs >= 0 && nowUs >= m_holdUntilUs)
        m_holdUntilUs = -1;
    if (m_earlierHold && nowUs >= m_earlierHold->untilUs)
        m_earlierHold.reset();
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
    if (heldUntilUs(m_inFlight ? m_inFlight->held.request : m_held.front().request, nowUs) >= 0)
        return false;
    return nowUs >= m_reservedUntilUs;
}

void ExchangeSchedule::writeNext(std::int64_t nowUs)
{
    if (!m_inFlight) {
        m_inFlight.emplace(std::move(m_spare));
        m_inFlight->held = std::move(m_held.front());
        m_inFlight->tries = 0;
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
    flight.matcher.setValueTexts(m_policy.valueTexts);
    flight.matcher.expect(flight.held.request);
    flight.bytes.clear();
    flight.events.clear();
    flight.lineBeforeUs = m_lastLineUs;
    flight.soonAnswerTaken = false;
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
    // The frame taken as the request before's late answer was the only one to
    // come: it was this request's reply, on a line that hands bytes on faster
    // than the wire carries them (its first replies were read late, so the
    // line seemed timed). Judged so, every prompt reply would from now on pass
    // for its predecessor's late one, and none be taken.
    if (outcome == Outcome::Silent && flight.soonAnswerTaken && flight.bytes.empty())
        m_lineTimed = false;
    // A reply cut short by the window's end may yet be completed: it is late then.
    if (!lost)
        keepEarlierHold(flight.held.id);
    m_late.clear();
    m_holdUntilUs = -1;
    if (!lost)
        watchLate(flight);
    if (!lost && flight.tries <= m_policy.retries && retried(outcome, m_policy.retrySilent))
        return; // written again once the line is free

    Exchange ending = endingOf(flight, outcome);
    m_record.addEnding(ending, m_baud, flight.bytes.size());
    endFlight();
    (void)nowUs;
    finish(std::move(ending));
}

void ExchangeSchedule::endFlight()
{
    m_spare = std::move(*m_inFlight);
    m_inFlight.reset();
}

Exchange ExchangeSchedule::endingOf(const Flight &flight, Outcome outcome) const
{
    return endingOf(flight, outcome, DecodedReply{}, flight.bytes);
}

Exchange ExchangeSchedule::endingOf(const Flight &flight, Outcome outcome, DecodedReply reply,
                                    std::vector<std::uint8_t> replyFrame) const
{
    // The reply and its bytes moved in as it is built: an ending a reply.
    Exchange ending{.id = flight.held.id,
                    .request = flight.held.request,
                    .outcome = outcome,
                    .tries = flight.tries,
                    .reply = std::move(reply),
                    .replyFrame = std::move(replyFrame)};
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
    const std::uint64_t id = ending.id;
    const Request request = ending.request;
    m_actions.push_back(
        Action{.kind = Action::Kind::Finish, .id = id, .request = request, .ending = std::move(ending)});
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
    m_holdUntilUs = -1;
    m_earlierHold.reset();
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
        keepEarlierHold(flight.held.id);
        watchLate(flight);
    }
    Exchange ending = endingOf(flight, Outcome::Silent);
    // Only the bytes are the last try's: it ended before its events were read.
    ending.firstByteUs = 0;
    ending.lastByteUs = 0;
    endFlight();
    (void)nowUs;
    finish(std::move(ending));
}

std::optional<std::int64_t> ExchangeSchedule::nextDeadlineUs() const
{
    if (m_inFlight && m_inFlight->onLine)
        return m_inFlight->windowEndUs;
    if (!m_inFlight && m_held.empty())
        return m_holdUntilUs >= 0 ? std::optional<std::int64_t>(m_holdUntilUs) : std::nullopt;
    std::int64_t due = std::max(m_lastLineUs >= 0 ? m_lastLineUs + gapUs() : 0, m_reservedUntilUs);
    return std::max(due, heldUntilUs(m_inFlight ? m_inFlight->held.request : m_held.front().request, due));
}

void ExchangeSchedule::takeActions(std::vector<Action> &into)
{
    into.clear();
    into.swap(m_actions);
}

std::vector<ExchangeSchedule::Action> ExchangeSchedule::takeActions()
{
    std::vector<Action> taken;
    takeActions(taken);
    return taken;
}

} // namespace envpanel
