// A request, then whatever the line brings, cut into receive events at random.
// Nothing may be decoded unless the bytes so far hold the reply asked for; when
// they do, it is taken at the event that completes it, once, and it is the
// first such reply in the stream. The board's refusal of the request ends it the
// same way, with nothing decoded.
//
// Input: kind, positions 0 to 5 of the request, then events as a length byte
// followed by that many bytes.
#include "core/Crc16.h"
#include "board/Request.h"
#include "board/ReplyMatcher.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

using namespace envpanel;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The reply asked for, told from the request alone.
std::optional<std::size_t> replyLength(RequestKind kind, const RequestFrame &request)
{
    switch (kind) {
    case RequestKind::Measurement:
        if (request[5] > 125)
            return std::nullopt;
        return 2 * std::size_t(request[5]) + 5;
    case RequestKind::AddressChange: return 6;
    case RequestKind::AddressRead: return 7;
    case RequestKind::DeviceInfo: return 16;
    case RequestKind::CoilWrite: return 8;
    }
    return std::nullopt;
}

bool isReplyAskedFor(RequestKind kind, const RequestFrame &request, std::span<const std::uint8_t> r)
{
    if (!checksumHolds(r))
        return false;
    switch (kind) {
    case RequestKind::Measurement:
        return r[0] == request[0] && r[1] == request[1] && (r[1] & 0x80) == 0
            && r[2] == 2 * request[5];
    case RequestKind::AddressChange:
        return r[0] == request[0] && r[1] == 0x06 && r[2] == 0x0B && r[3] == request[5];
    case RequestKind::AddressRead:
        return r[0] >= 1 && r[0] <= 250 && r[1] == 0x03 && r[2] == 0x02;
    case RequestKind::DeviceInfo:
        return r[0] == request[0] && r[1] == request[1];
    case RequestKind::CoilWrite:
        return std::equal(r.begin(), r.end(), request.begin());
    }
    return false;
}

bool isRefusal(RequestKind kind, const RequestFrame &request, std::span<const std::uint8_t> r)
{
    // The address read is answered, and refused, from the board's own address.
    return checksumHolds(r) && (kind == RequestKind::AddressRead || r[0] == request[0])
        && r[1] == (request[1] | 0x80);
}

struct Frame {
    std::size_t at;
    bool refusal;
    std::size_t length;
};

// Standard firmware answers the address change with the echo of the write.
bool isEcho(RequestKind kind, const RequestFrame &request, std::span<const std::uint8_t> r)
{
    return kind == RequestKind::AddressChange && request[1] == 0x06 && request[2] == 0x0B && request[3] == 0
        && request[4] == 0 && r.size() == request.size() && std::equal(r.begin(), r.end(), request.begin());
}

// The first reply asked for, or refusal, in stream, by where it starts.
std::optional<Frame> firstFrame(RequestKind kind, const RequestFrame &request,
                                const std::vector<std::uint8_t> &stream)
{
    const std::optional<std::size_t> length = replyLength(kind, request);
    if (!length)
        return std::nullopt;
    for (std::size_t at = 0; at < stream.size(); ++at) {
        if (at + *length <= stream.size()
            && isReplyAskedFor(kind, request, std::span(stream).subspan(at, *length)))
            return Frame{at, false, *length};
        if (at + request.size() <= stream.size()
            && isEcho(kind, request, std::span(stream).subspan(at, request.size())))
            return Frame{at, false, request.size()};
        if (at + 5 <= stream.size() && isRefusal(kind, request, std::span(stream).subspan(at, 5)))
            return Frame{at, true, 5};
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 7)
        return 0;
    const auto kind = RequestKind(data[0] % 5);
    const RequestFrame request = withChecksum({data[1], data[2], data[3], data[4], data[5], data[6]});

    ReplyMatcher matcher;
    matcher.expect(kind, request);
    const std::optional<std::size_t> length = replyLength(kind, request);
    require(matcher.awaiting() == length.has_value());
    require(matcher.bytesWanted() == int(length.value_or(0)));

    std::vector<std::uint8_t> stream;
    bool taken = false;
    std::size_t at = 7;
    while (at < size) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        const std::span<const std::uint8_t> event(data + at + 1, n);
        at += 1 + n;

        const bool heldBefore = firstFrame(kind, request, stream).has_value();
        stream.insert(stream.end(), event.begin(), event.end());
        const std::optional<Frame> first = firstFrame(kind, request, stream);
        const ReplyMatcher::Outcome outcome = matcher.feed(event);

        if (outcome.verdict == ReplyMatcher::Verdict::Exception) {
            require(!taken && first && first->refusal && !heldBefore);
            taken = true;
            require(outcome.frame.size() == 5 && outcome.exceptionCode == stream[first->at + 2]);
            require(std::equal(outcome.frame.begin(), outcome.frame.end(), stream.begin() + std::ptrdiff_t(first->at)));
            require(!outcome.reply.reading && !outcome.reply.address && !outcome.reply.deviceInfo);
        } else if (outcome.verdict == ReplyMatcher::Verdict::Accepted) {
            require(!taken && first && !first->refusal && !heldBefore);
            taken = true;
            require(outcome.frame.size() == first->length);
            require(std::equal(outcome.frame.begin(), outcome.frame.end(), stream.begin() + std::ptrdiff_t(first->at)));
            const DecodedReply &decoded = outcome.reply;
            require(decoded.trusted);
            require(decoded.reading.has_value() == (kind == RequestKind::Measurement));
            require(decoded.address.has_value()
                    == (kind == RequestKind::AddressChange || kind == RequestKind::AddressRead));
            if (kind == RequestKind::AddressChange)
                require(*decoded.address == std::to_string(request[5]));
            if (kind == RequestKind::AddressRead)
                require(*decoded.address == std::to_string(outcome.frame[0]));
            require(decoded.deviceInfo.has_value() == (kind == RequestKind::DeviceInfo));
            if (decoded.reading)
                require(decoded.reading->station == request[0]);
        } else {
            // Nothing decoded, and not for want of looking.
            require(taken || !first);
            require(outcome.frame.empty() && !outcome.reply.reading && !outcome.reply.address
                    && !outcome.reply.deviceInfo);
            for (const auto &value : outcome.reply.values)
                require(!value);
        }
        if (outcome.verdict == ReplyMatcher::Verdict::Pending)
            require(!taken && matcher.bytesWanted() > 0 && matcher.bytesWanted() <= int(std::max(*length, request.size())));
        if (taken)
            require(!matcher.awaiting() && matcher.bytesWanted() == 0);
    }
    return 0;
}
