#pragma once

#include "board/Outcome.h"
#include "board/Request.h"
#include "modbustcp/Mbap.h"

#include <cstdint>
#include <optional>
#include <span>

namespace envpanel {

// What a server in front of the line makes of a client's request: the request
// the master puts on the line, or the exception it answers at once.
struct Forwarding {
    std::optional<Request> request;
    std::uint8_t exception = 0;
};

// Reads (03, 04) go onto the line; with allowWrite the board's other functions
// too (05, 06 and its device information, 26). Anything else, and every request
// the board has no answer for, is refused here and never reaches the line.
Forwarding forwardingOf(const mbap::Frame &frame, bool allowWrite);

// The client's reply, under its own transaction id and unit, to an exchange
// that ended with outcome: the board's reply, its refusal, 0B for a board that
// gave no valid reply after the retries, 0A for a line that is gone.
mbap::Frame replyOf(const mbap::Frame &request, Outcome outcome, std::span<const std::uint8_t> replyFrame);

} // namespace envpanel
