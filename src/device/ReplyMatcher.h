#pragma once

#include "device/ReplyDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace envpanel {

// The kinds of request whose reply a master awaits.
enum class RequestKind { Measurement, AddressChange, AddressRead, DeviceInfo, CoilWrite };

// Finds, in the bytes as they come off the line, the one reply that answers the
// request sent, and takes it once. A reply may come in pieces, after noise or a
// late answer to an earlier request, and with more bytes glued to it; only the
// reply asked for is decoded, and nothing after it until the next request.
//
// What counts as the reply asked for:
// - measurement: from the station asked, with the function asked, a byte count
//   of twice the registers asked, and a checksum that holds;
// - address change: the board's six-byte answer from the present address asked,
//   06 0B, the new address asked, checksum;
// - address read: seven bytes, address 03 02 00 address, checksum;
// - device information: sixteen bytes from the station asked with the function
//   asked (26), checksum;
// - coil write: the echo of the request.
class ReplyMatcher
{
public:
    enum class Verdict {
        Refused,  // nothing awaited, already taken, or bytes that cannot be the reply
        Pending,  // the bytes held may still become the reply awaited
        Accepted, // the reply awaited is complete and taken
    };

    struct Outcome {
        Verdict verdict = Verdict::Refused;
        // Accepted only: what the reply writes, and its bytes.
        DecodedReply reply;
        std::vector<std::uint8_t> frame;
    };

    // Arms for the reply to this eight-byte request; bytes held so far are dropped.
    void expect(RequestKind kind, std::span<const std::uint8_t> request);
    // Awaits nothing: every byte fed from now on is refused.
    void clear();

    // Takes the bytes of one receive event.
    Outcome feed(std::span<const std::uint8_t> bytes);

    bool awaiting() const { return m_awaiting; }
    RequestKind kind() const { return m_kind; }
    // Bytes still needed, at best, before the reply awaited can be complete; 0
    // when nothing is awaited. A receive threshold armed with it raises the next
    // event no later than the reply's last byte.
    int bytesWanted() const;
    // Length of the whole reply awaited.
    int replyLength() const { return int(m_length); }

private:
    // Whether bytes starting at at may still be, or already are, the reply.
    bool couldStartAt(std::size_t at) const;
    bool completeAt(std::size_t at) const;

    bool m_awaiting = false;
    RequestKind m_kind = RequestKind::Measurement;
    std::uint8_t m_request[8] = {};
    // The reply's known bytes by position; false where any value may stand.
    std::vector<std::uint8_t> m_pattern;
    std::vector<bool> m_fixed;
    std::size_t m_length = 0;
    std::vector<std::uint8_t> m_held;
};

} // namespace envpanel
