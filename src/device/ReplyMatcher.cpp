#include "device/ReplyMatcher.h"

#include "core/Crc16.h"
#include "core/RequestFrame.h"
#include "device/ReplyMode.h"

#include <algorithm>

namespace envpanel {

namespace {

constexpr std::size_t requestLength = 8;
// A byte count is one byte: more registers than this cannot be answered.
constexpr int maxRegisters = 125;
constexpr std::size_t deviceInfoLength = 16;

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
    clear();
    if (request.size() < requestLength)
        return;
    m_kind = kind;
    std::copy_n(request.begin(), requestLength, m_request);

    // Known bytes of the reply, position by position; the checksum closes each.
    std::vector<int> known; // -1: any value
    switch (kind) {
    case RequestKind::Measurement: {
        const int registers = request[5];
        if (registers > maxRegisters)
            return;
        known = {request[0], request[1], 2 * registers};
        known.resize(std::size_t(3 + 2 * registers), -1);
        break;
    }
    case RequestKind::AddressChange:
        // The board answers from its present address with the new one at 3.
        known = {request[0], function::writeRegister, 0x0B, request[5]};
        break;
    case RequestKind::AddressRead:
        // Whatever its address, the board puts it at 0 and again at 4.
        known = {-1, function::readRegisters, 0x02, 0x00, -1};
        break;
    case RequestKind::DeviceInfo:
        known = {request[0], request[1]};
        known.resize(deviceInfoLength - 2, -1);
        break;
    case RequestKind::CoilWrite:
        // The standard echo of the request, checksum included.
        known.assign(request.begin(), request.begin() + 6);
        break;
    }
    m_length = known.size() + 2;
    m_pattern.assign(m_length, 0);
    m_fixed.assign(m_length, false);
    for (std::size_t i = 0; i < known.size(); ++i) {
        if (known[i] >= 0) {
            m_pattern[i] = std::uint8_t(known[i]);
            m_fixed[i] = true;
        }
    }
    m_awaiting = true;
}

void ReplyMatcher::clear()
{
    m_awaiting = false;
    m_held.clear();
    m_pattern.clear();
    m_fixed.clear();
    m_length = 0;
}

int ReplyMatcher::bytesWanted() const
{
    if (!m_awaiting)
        return 0;
    return int(m_length - std::min(m_length, m_held.size()));
}

bool ReplyMatcher::couldStartAt(std::size_t at) const
{
    const std::size_t available = std::min(m_length, m_held.size() - at);
    for (std::size_t p = 0; p < available; ++p) {
        if (m_fixed[p] && m_held[at + p] != m_pattern[p])
            return false;
    }
    if (m_kind == RequestKind::AddressRead && available > 4 && m_held[at + 4] != m_held[at])
        return false;
    return true;
}

bool ReplyMatcher::completeAt(std::size_t at) const
{
    return m_held.size() - at >= m_length
        && checksumHolds(std::span(m_held).subspan(at, m_length));
}

ReplyMatcher::Outcome ReplyMatcher::feed(std::span<const std::uint8_t> bytes)
{
    Outcome outcome;
    if (!m_awaiting)
        return outcome;
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());

    for (std::size_t at = 0; at < m_held.size(); ++at) {
        if (!couldStartAt(at))
            continue;
        if (m_held.size() - at < m_length) {
            // The first start that may still complete; any later one is shorter yet.
            m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(at));
            outcome.verdict = Verdict::Pending;
            return outcome;
        }
        if (!completeAt(at))
            continue;
        std::vector<std::uint8_t> frame(m_held.begin() + std::ptrdiff_t(at),
                                        m_held.begin() + std::ptrdiff_t(at + m_length));
        DecodedReply decoded = decodeReply(replyModeOf(m_kind), frame,
                                           std::span<const std::uint8_t>(m_request));
        // An exception code in the function asked is no reading.
        if (!decoded.trusted)
            continue;
        outcome.frame = std::move(frame);
        outcome.reply = std::move(decoded);
        outcome.verdict = Verdict::Accepted;
        // One reply per request: what follows it is not decoded.
        clear();
        return outcome;
    }
    m_held.clear();
    return outcome;
}

} // namespace envpanel
