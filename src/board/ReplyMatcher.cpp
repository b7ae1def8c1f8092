#include "board/ReplyMatcher.h"

#include "board/ReplyMode.h"
#include "core/Crc16.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace envpanel {

namespace {

constexpr std::size_t requestLength = std::tuple_size_v<RequestFrame>;
// What classify() keeps of the bytes of one request; a flood must not grow it.
constexpr std::size_t seenLimit = 4096;

short replyModeOf(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Measurement: return MeasurementReply;
    case RequestKind::AddressChange: return AddressChangeReply;
    case RequestKind::AddressRead: return AddressReadReply;
    case RequestKind::DeviceInfo: return DeviceInfoReply;
    case RequestKind::CoilWrite: return CoilWriteReply;
    }
    return NoReply;
}

} // namespace

void ReplyMatcher::expect(RequestKind kind, std::span<const std::uint8_t> request)
{
    if (request.size() < requestLength) {
        expect(Request{kind, RequestFrame{}});
        clear();
        return;
    }
    Request r;
    r.kind = kind;
    std::copy_n(request.begin(), requestLength, r.frame.begin());
    expect(r);
}

void ReplyMatcher::expect(const Request &request)
{
    clear();
    m_seen.clear();
    m_ended.reset();
    m_pattern.clear();
    m_fixed.clear();
    m_request = request;
    m_length = std::size_t(envpanel::replyLength(request));
    if (m_length == 0)
        return;
    const RequestFrame &frame = request.frame;

    // Known bytes of the reply's head, position by position (-1: any value);
    // the checksum closes each. Kept on the stack: a matcher is armed anew
    // for every request.
    std::array<int, requestLength> known;
    known.fill(-1);
    const auto head = [&known](std::initializer_list<int> bytes) { std::copy(bytes.begin(), bytes.end(), known.begin()); };
    switch (request.kind) {
    case RequestKind::Measurement:
        head({frame[0], frame[1], 2 * frame[5]});
        break;
    case RequestKind::AddressChange:
        // The board answers from its present address with the new one at 3.
        head({frame[0], function::writeRegister, addressRegisterHigh, frame[5]});
        break;
    case RequestKind::AddressRead:
        // Whatever its address, the board answers from it, with one register;
        // only the address at 0 is read.
        head({-1, function::readRegisters, 0x02});
        break;
    case RequestKind::DeviceInfo:
        head({frame[0], frame[1]});
        break;
    case RequestKind::CoilWrite:
        // The standard echo of the request, checksum included.
        std::copy(frame.begin(), frame.begin() + 6, known.begin());
        break;
    }
    m_pattern.assign(m_length, 0);
    m_fixed.assign(m_length, false);
    const std::size_t knownLength = std::min(known.size(), m_length - checksumLength);
    for (std::size_t i = 0; i < knownLength; ++i) {
        if (known[i] >= 0) {
            m_pattern[i] = std::uint8_t(known[i]);
            m_fixed[i] = true;
        }
    }
    m_wanted = int(m_length);
    m_awaiting = true;
}

void ReplyMatcher::clear()
{
    // The pattern stays, for classify().
    m_awaiting = false;
    m_held.clear();
    m_length = 0;
    m_wanted = 0;
}

int ReplyMatcher::bytesWanted() const
{
    return m_awaiting ? m_wanted : 0;
}

bool ReplyMatcher::fitsPattern(std::span<const std::uint8_t> bytes) const
{
    const std::size_t available = std::min(m_pattern.size(), bytes.size());
    for (std::size_t p = 0; p < available; ++p) {
        if (m_fixed[p] && bytes[p] != m_pattern[p])
            return false;
    }
    if (m_request.kind == RequestKind::AddressRead && available > 0
        && (bytes[0] < lowestStation || bytes[0] > highestStation))
        return false;
    return true;
}

bool ReplyMatcher::couldStartAt(std::size_t at) const
{
    return fitsPattern(std::span(m_held).subspan(at));
}

bool ReplyMatcher::completeAt(std::size_t at) const
{
    return m_held.size() - at >= m_length
        && checksumHolds(std::span(m_held).subspan(at, m_length));
}

bool ReplyMatcher::echoCouldStartAt(std::size_t at) const
{
    // Only a write of the address register is echoed as the change's answer.
    const RequestFrame &q = m_request.frame;
    if (m_request.kind != RequestKind::AddressChange || q[1] != function::writeRegister
        || q[2] != addressRegisterHigh || q[3] != 0 || q[4] != 0)
        return false;
    const std::size_t available = std::min(m_held.size() - at, std::size_t(addressChangeEchoLength));
    return std::equal(m_held.begin() + std::ptrdiff_t(at), m_held.begin() + std::ptrdiff_t(at + available),
                      m_request.frame.begin());
}

bool ReplyMatcher::echoAt(std::size_t at) const
{
    // The request's own checksum closes it.
    return m_held.size() - at >= std::size_t(addressChangeEchoLength) && echoCouldStartAt(at);
}

bool ReplyMatcher::exceptionCouldStartAt(std::size_t at) const
{
    const std::size_t available = m_held.size() - at;
    // The board answers the address read from its own address, and so refuses it.
    const bool anyStation = m_request.kind == RequestKind::AddressRead;
    if (!anyStation && m_held[at] != m_request.frame[0])
        return false;
    return available < 2 || m_held[at + 1] == (m_request.frame[1] | function::exceptionFlag);
}

bool ReplyMatcher::exceptionAt(std::size_t at) const
{
    return m_held.size() - at >= std::size_t(exceptionReplyLength)
        && checksumHolds(std::span(m_held).subspan(at, exceptionReplyLength));
}

ReplyMatcher::Outcome ReplyMatcher::take(Verdict verdict, std::size_t at, std::size_t length)
{
    Outcome outcome;
    outcome.verdict = verdict;
    outcome.frame.assign(m_held.begin() + std::ptrdiff_t(at), m_held.begin() + std::ptrdiff_t(at + length));
    m_ended = verdict == Verdict::Accepted ? envpanel::Outcome::Accepted : envpanel::Outcome::Exception;
    // One reply per request: what follows it is not decoded.
    clear();
    return outcome;
}

ReplyMatcher::Outcome ReplyMatcher::feed(std::span<const std::uint8_t> bytes)
{
    if (!m_awaiting)
        return {};
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    m_seen.insert(m_seen.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), seenLimit - std::min(seenLimit, m_seen.size()))));

    // The first start that may still complete, and the bytes the first start of
    // the reply itself still needs. Only a refusal, shorter than the reply, can
    // complete after it; the bytes wanted are the reply's alone, so a threshold
    // armed with them is the same whether the board refuses or not.
    std::optional<std::size_t> firstPending;
    int wanted = int(m_length);
    bool replyPending = false;
    const auto pending = [&](std::size_t at, std::size_t replyLength) {
        if (!firstPending)
            firstPending = at;
        if (replyLength > 0 && !replyPending) {
            replyPending = true;
            wanted = int(replyLength - (m_held.size() - at));
        }
    };
    for (std::size_t at = 0; at < m_held.size(); ++at) {
        const std::size_t available = m_held.size() - at;
        if (couldStartAt(at)) {
            if (available < m_length) {
                pending(at, m_length);
            } else if (completeAt(at)) {
                const std::span<const std::uint8_t> frame = std::span(m_held).subspan(at, m_length);
                DecodedReply decoded = decodeReply(replyModeOf(m_request.kind), frame, *m_table);
                // An exception code in the function asked is no reading.
                if (decoded.trusted) {
                    Outcome outcome = take(Verdict::Accepted, at, m_length);
                    outcome.reply = std::move(decoded);
                    return outcome;
                }
            }
        }
        if (echoCouldStartAt(at)) {
            if (!echoAt(at)) {
                pending(at, addressChangeEchoLength);
            } else {
                const std::span<const std::uint8_t> frame = std::span(m_held).subspan(at, addressChangeEchoLength);
                DecodedReply decoded = decodeReply(replyModeOf(m_request.kind), frame, *m_table);
                Outcome outcome = take(Verdict::Accepted, at, addressChangeEchoLength);
                outcome.reply = std::move(decoded);
                return outcome;
            }
        }
        if (exceptionCouldStartAt(at)) {
            if (available < std::size_t(exceptionReplyLength)) {
                pending(at, 0);
            } else if (exceptionAt(at)) {
                const int code = m_held[at + 2];
                Outcome outcome = take(Verdict::Exception, at, exceptionReplyLength);
                outcome.exceptionCode = code;
                return outcome;
            }
        }
    }
    Outcome outcome;
    if (firstPending) {
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(*firstPending));
        m_wanted = wanted;
        outcome.verdict = Verdict::Pending;
    } else {
        m_held.clear();
        m_wanted = int(m_length);
    }
    return outcome;
}

envpanel::Outcome ReplyMatcher::classify() const
{
    if (m_ended)
        return *m_ended;
    if (m_seen.empty())
        return envpanel::Outcome::Silent;
    const std::size_t length = std::size_t(envpanel::replyLength(m_request));
    const bool anyStation = m_request.kind == RequestKind::AddressRead;
    bool fromAsked = false;
    bool fromOther = false;
    for (std::size_t at = 0; at < m_seen.size(); ++at) {
        const std::size_t available = m_seen.size() - at;
        // The lengths a frame of the board's can have: every reply kind's, and
        // the one a byte count at 2 announces.
        std::vector<std::size_t> lengths{std::size_t(exceptionReplyLength), std::size_t(addressChangeReplyLength),
                                         std::size_t(addressReadReplyLength), std::size_t(coilWriteReplyLength),
                                         std::size_t(deviceInfoReplyLength), length};
        if (available > 2)
            lengths.push_back(std::size_t(measurementReplyLength(m_seen[at + 2] / 2)) + (m_seen[at + 2] & 1));
        for (const std::size_t n : lengths) {
            if (n < 4 || n > available || !checksumHolds(std::span(m_seen).subspan(at, n)))
                continue;
            if (anyStation || m_seen[at] == m_request.frame[0])
                fromAsked = true;
            else
                fromOther = true;
        }
    }
    if (fromAsked)
        return envpanel::Outcome::WrongFunctionOrLength;
    if (fromOther)
        return envpanel::Outcome::WrongStation;
    if (m_seen.size() == length)
        return envpanel::Outcome::Checksum;
    // A reply begun as asked, of its whole length, among other bytes.
    for (std::size_t at = 0; length > 0 && at + length <= m_seen.size(); ++at) {
        if (fitsPattern(std::span(m_seen).subspan(at, length)))
            return envpanel::Outcome::Checksum;
    }
    return envpanel::Outcome::WrongFunctionOrLength;
}

bool ReplyMatcher::isReplyTo(const Request &earlier, std::span<const std::uint8_t> bytes)
{
    ReplyMatcher matcher;
    matcher.expect(earlier);
    const Verdict verdict = matcher.feed(bytes).verdict;
    return verdict == Verdict::Accepted || verdict == Verdict::Exception;
}

} // namespace envpanel
