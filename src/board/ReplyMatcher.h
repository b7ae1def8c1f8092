#pragma once

#include "board/BoardTable.h"
#include "board/Outcome.h"
#include "board/ReplyDecoder.h"
#include "board/Request.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace envpanel {

// Finds, in the bytes as they come off the line, the one reply that answers the
// request sent, and takes it once. A reply may come in pieces, after noise or a
// late answer to an earlier request, and with more bytes glued to it; only the
// reply asked for is decoded, and nothing after it until the next request.
//
// What counts as the reply asked for (its length is replyLength's):
// - measurement: from the station asked, with the function asked, a byte count
//   of twice the registers asked, and a checksum that holds;
// - address change: the board's six-byte answer from the present address asked,
//   06 0B, the new address asked, checksum; or the standard echo of the write,
//   as standard firmware gives it;
// - address read: seven bytes from any address 1 to 250, 03, byte count 2, one
//   register (any value), checksum;
// - device information: sixteen bytes from the station asked with the function
//   asked (26), checksum;
// - coil write: the echo of the request.
// The board's refusal is the station asked (any address for the address read),
// the function asked | 0x80, the exception code and a checksum that holds.
class ReplyMatcher
{
public:
    enum class Verdict {
        Refused,   // nothing awaited, already taken, or bytes that cannot be the reply
        Pending,   // the bytes held may still become the reply awaited
        Accepted,  // the reply awaited is complete and taken
        Exception, // the board refused the request; nothing more is awaited
    };

    // What one feed found. (Not envpanel::Outcome, how a request ended.)
    struct Outcome {
        Verdict verdict = Verdict::Refused;
        // Accepted only: what the reply writes. Accepted and Exception: its bytes.
        DecodedReply reply;
        std::vector<std::uint8_t> frame;
        // Exception only: the board's exception code.
        int exceptionCode = 0;
    };

    // Decodes measurements into the quantities of table, which outlives the
    // matcher (the standard table lives as long as the program): a master arms
    // a new matcher for every request.
    explicit ReplyMatcher(const BoardTable &table = BoardTable::standard()) : m_table(&table) {}

    // Arms for the reply to this request; bytes held so far are dropped.
    void expect(const Request &request);
    // The same for an eight-byte request frame of this kind (more bytes are ignored).
    void expect(RequestKind kind, std::span<const std::uint8_t> request);
    // Awaits nothing: every byte fed from now on is refused.
    void clear();

    // Takes the bytes of one receive event.
    Outcome feed(std::span<const std::uint8_t> bytes);

    // Once the reply window has ended with neither acceptance nor an exception:
    // what the bytes that came since expect() held. Silent when none came;
    // WrongFunctionOrLength when a valid frame came from the station asked;
    // WrongStation when a valid frame came from another; Checksum when a frame
    // of the reply's length came whose checksum fails; otherwise (a reply cut
    // short, noise) WrongFunctionOrLength. Accepted or Exception when that is
    // how the request ended.
    envpanel::Outcome classify() const;

    // Whether bytes hold the reply to earlier, or its refusal: a reply that
    // comes after its request has ended.
    static bool isReplyTo(const Request &earlier, std::span<const std::uint8_t> bytes);

    bool awaiting() const { return m_awaiting; }
    RequestKind kind() const { return m_request.kind; }
    // Bytes still needed, at best, before the reply awaited can be complete; 0
    // when nothing is awaited. A receive threshold armed with it raises the next
    // event no later than the reply's last byte (or that of a refusal begun).
    int bytesWanted() const;
    // Length of the whole reply awaited.
    int replyLength() const { return int(m_length); }

private:
    // Whether bytes starting at at may still be, or already are, the reply.
    bool fitsPattern(std::span<const std::uint8_t> bytes) const;
    bool couldStartAt(std::size_t at) const;
    bool completeAt(std::size_t at) const;
    // The same for a refusal.
    // The same for the standard echo, where it may answer the request.
    bool echoCouldStartAt(std::size_t at) const;
    bool echoAt(std::size_t at) const;
    bool exceptionCouldStartAt(std::size_t at) const;
    bool exceptionAt(std::size_t at) const;
    Outcome take(Verdict verdict, std::size_t at, std::size_t length);

    const BoardTable *m_table;
    bool m_awaiting = false;
    Request m_request;
    // The reply's known bytes by position; false where any value may stand.
    std::vector<std::uint8_t> m_pattern;
    std::vector<bool> m_fixed;
    std::size_t m_length = 0;
    std::vector<std::uint8_t> m_held;
    int m_wanted = 0;
    // Every byte fed since expect(), for classify(); bounded.
    std::vector<std::uint8_t> m_seen;
    std::optional<envpanel::Outcome> m_ended;
};

} // namespace envpanel
