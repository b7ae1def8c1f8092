/*
 * Remembers one request whose reply may still come and gathers the bytes arriving meanwhile,
 * bounded, to test them as that reply. watch() seeds them with what was already received.
 */
#include "link/LateReplyWatch.h"

#include "board/ReplyMatcher.h"

#include <algorithm>

namespace envpanel {

void schedule::appendKept(std::vector<std::uint8_t> &to, std::span<const std::uint8_t> bytes)
{
    // The min keeps the unsigned subtraction from wrapping: at or past keptBytes, room is 0.
    const std::size_t room = keptBytes - std::min(keptBytes, to.size());
    to.insert(to.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(room, bytes.size())));
}

void LateReplyWatch::watch(std::uint64_t id, const Request &request, std::int64_t sentUs,
                           std::span<const std::uint8_t> received)
{
    m_id = id;
    m_request = request;
    m_sentUs = sentUs;
    m_idle.assign(received.begin(), received.end());
}

void LateReplyWatch::clear()
{
    m_request.reset();
    m_idle.clear();
}

bool LateReplyWatch::answeredBy(std::span<const std::uint8_t> bytes) const
{
    return m_request && ReplyMatcher::isReplyTo(*m_request, bytes);
}

bool LateReplyWatch::takeIdle(std::span<const std::uint8_t> bytes)
{
    schedule::appendKept(m_idle, bytes);
    // Tests all that was kept, since a reply may come in pieces.
    return answeredBy(m_idle);
}

std::size_t LateReplyWatch::dropIdle()
{
    const std::size_t stray = m_request ? 0 : m_idle.size();
    m_idle.clear();
    return stray;
}

} // namespace envpanel
