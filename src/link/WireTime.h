#pragma once

#include <cstdint>

namespace envpanel {

// Microseconds that bytes take on the wire at 8N1: ten bits a character.
constexpr std::int64_t wireTimeUs(int bytes, int baud)
{
    return std::int64_t(bytes) * 10'000'000 / baud;
}

// The silence that ends a frame and must come before the next request:
// 3.5 characters, and no less than 1750 us above 19200 baud.
constexpr std::int64_t frameGapUs(int baud)
{
    return baud > 19200 ? 1750 : wireTimeUs(7, baud) / 2;
}

// How long a reply may take, counted from the moment the request is written:
// the request and the reply on the wire, plus the time-out.
constexpr std::int64_t replyWaitUs(int requestBytes, int replyBytes, int baud, int timeoutMs)
{
    return wireTimeUs(requestBytes + replyBytes, baud) + std::int64_t(timeoutMs) * 1000;
}

} // namespace envpanel
