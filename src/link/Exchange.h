#pragma once

#include "board/Outcome.h"
#include "board/ReplyDecoder.h"
#include "board/Request.h"

#include <cstdint>
#include <vector>

namespace envpanel {

// How one request ended, with its timing. Times are microseconds on the
// master's monotonic clock; 0 where the event did not happen. tries 0: the
// request never went out (a held poll replaced by the next, a request dropped
// by cancelAll(), or the line lost before its turn); it is not in the record.
struct Exchange {
    std::uint64_t id = 0;
    Request request;
    Outcome outcome = Outcome::Silent;
    int exceptionCode = 0;
    int tries = 0;
    DecodedReply reply;                  // Accepted only
    std::vector<std::uint8_t> replyFrame; // Accepted: the reply; otherwise what the last try received
    std::int64_t writtenUs = 0;          // the write of the last try
    std::int64_t sentUs = 0;             // its last byte left: the write plus its wire time
    std::int64_t firstByteUs = 0;        // the reply's first byte came
    std::int64_t lastByteUs = 0;         // and its last

    bool sent() const { return tries > 0; }
};

} // namespace envpanel
