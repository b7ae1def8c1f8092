#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace envpanel::mbap {

// Modbus TCP's frame: transaction id, protocol id 0, the length of what
// follows, the unit id, then the request or reply itself (the PDU: function
// code and data). Bytes in, bytes out; no socket here.
inline constexpr std::size_t headerLength = 7;
// The longest PDU an RTU frame of 256 bytes can carry.
inline constexpr std::size_t maxPduLength = 253;
inline constexpr std::size_t maxFrameLength = headerLength + maxPduLength;
inline constexpr std::uint16_t defaultPort = 502;

// The exception codes a server in front of a line answers with.
inline constexpr std::uint8_t illegalFunction = 0x01;
inline constexpr std::uint8_t illegalDataValue = 0x03;
inline constexpr std::uint8_t pathUnavailable = 0x0A;
inline constexpr std::uint8_t targetSilent = 0x0B;

struct Frame {
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    std::vector<std::uint8_t> pdu;

    friend bool operator==(const Frame &, const Frame &) = default;
};

std::vector<std::uint8_t> encode(const Frame &frame);

// An RTU frame (station, PDU, checksum low byte first) as the frame under
// transaction; nullopt when it is not one (under four bytes, a PDU too long, or
// a checksum that fails).
std::optional<Frame> fromRtu(std::span<const std::uint8_t> rtu, std::uint16_t transaction);
// The RTU frame of unit and pdu: the station, the PDU and its checksum.
std::vector<std::uint8_t> toRtu(std::uint8_t unit, std::span<const std::uint8_t> pdu);

// The refusal of request with code, under its transaction id and unit.
Frame exceptionReply(const Frame &request, std::uint8_t code);

// Cuts a byte stream into frames. A header whose protocol id is not 0 or whose
// length cannot be a frame's makes the stream malformed for good: in a stream
// there is no telling where the next frame would begin.
class Assembler
{
public:
    // At most this many bytes wait, whole frames included: a peer that sends
    // more before it is answered is flooding.
    static constexpr std::size_t heldLimit = 4 * maxFrameLength;

    enum class State { Pending, Malformed, Oversized };

    // Takes bytes; Oversized when more than heldLimit would wait.
    State feed(std::span<const std::uint8_t> bytes);
    // The next whole frame, if one is in.
    std::optional<Frame> next();
    State state() const { return m_state; }
    // Bytes of a frame not yet whole are held.
    bool midFrame() const { return m_state == State::Pending && !m_held.empty(); }
    void clear();

private:
    void checkHead();

    std::vector<std::uint8_t> m_held;
    State m_state = State::Pending;
};

} // namespace envpanel::mbap
