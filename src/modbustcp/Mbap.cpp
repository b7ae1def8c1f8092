/*
 * Converts PDUs between Modbus TCP frames and serial RTU frames, and cuts a received byte stream
 * into frames. Bytes go into an Assembler through feed() and come out through next() until it
 * gives nothing. Callers then look at state(), since taking out a good frame can uncover a bad
 * header behind it.
 */
#include "modbustcp/Mbap.h"

#include "core/Crc16.h"

namespace envpanel::mbap {

namespace {

// The length field counts the unit id and the PDU, which holds at least a function code.
constexpr std::size_t minLengthField = 2;
constexpr std::size_t maxLengthField = 1 + maxPduLength;

// High byte first: 01 02 gives 258. The caller makes sure that at + 1 lies within bytes.
std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint16_t((bytes[at] << 8) | bytes[at + 1]);
}

} // namespace

std::vector<std::uint8_t> encode(const Frame &frame)
{
    // The unit id counts too: a five-byte PDU gives a length of 6 and a frame of 12 bytes.
    const std::size_t length = 1 + frame.pdu.size();
    std::vector<std::uint8_t> bytes{std::uint8_t(frame.transaction >> 8), std::uint8_t(frame.transaction & 0xFF),
                                    0x00, 0x00,
                                    std::uint8_t(length >> 8), std::uint8_t(length & 0xFF),
                                    frame.unit};
    bytes.insert(bytes.end(), frame.pdu.begin(), frame.pdu.end());
    return bytes;
}

std::optional<Frame> fromRtu(std::span<const std::uint8_t> rtu, std::uint16_t transaction)
{
    // The size test comes first because size() - 3 is unsigned and would wrap for a shorter frame.
    // At 256 bytes the PDU is exactly 253 and still passes.
    if (rtu.size() < 4 || rtu.size() - 3 > maxPduLength || !checksumHolds(rtu))
        return std::nullopt;
    Frame frame;
    frame.transaction = transaction;
    frame.unit = rtu[0];
    frame.pdu.assign(rtu.begin() + 1, rtu.end() - 2);
    return frame;
}

std::vector<std::uint8_t> toRtu(std::uint8_t unit, std::span<const std::uint8_t> pdu)
{
    std::vector<std::uint8_t> rtu{unit};
    rtu.insert(rtu.end(), pdu.begin(), pdu.end());
    const std::uint16_t crc = crc16Modbus(rtu);
    rtu.push_back(std::uint8_t(crc & 0xFF));
    rtu.push_back(std::uint8_t(crc >> 8));
    return rtu;
}

Frame exceptionReply(const Frame &request, std::uint8_t code)
{
    Frame reply;
    reply.transaction = request.transaction;
    reply.unit = request.unit;
    // An exception sets the top bit of the function code, so a refused 04 goes back as 84.
    const std::uint8_t function = request.pdu.empty() ? 0 : request.pdu.front();
    reply.pdu = {std::uint8_t(function | 0x80), code};
    return reply;
}

Assembler::State Assembler::feed(std::span<const std::uint8_t> bytes)
{
    // A failed stream takes no more bytes until clear().
    if (m_state != State::Pending)
        return m_state;
    if (m_held.size() + bytes.size() > heldLimit) {
        m_held.clear();
        m_state = State::Oversized;
        return m_state;
    }
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    checkHead();
    return m_state;
}

std::optional<Frame> Assembler::next()
{
    if (m_state != State::Pending || m_held.size() < headerLength)
        return std::nullopt;
    const std::size_t length = word(m_held, 4);
    // The length field counts from the unit id, the header's last byte, hence the minus one: a
    // length of 6 makes 12 bytes in total. checkHead() has already bounded the length, so the PDU
    // is never empty here.
    const std::size_t total = headerLength - 1 + length;
    if (m_held.size() < total)
        return std::nullopt;
    Frame frame;
    frame.transaction = word(m_held, 0);
    frame.unit = m_held[6];
    frame.pdu.assign(m_held.begin() + std::ptrdiff_t(headerLength), m_held.begin() + std::ptrdiff_t(total));
    m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(total));
    // The following frame's header is now in front and has not been checked yet. If it is bad,
    // this frame is still returned and the state turns Malformed.
    checkHead();
    return frame;
}

void Assembler::checkHead()
{
    // A bad header is known as soon as its protocol id and length are in, not
    // once its frame would be.
    if (m_held.size() < headerLength - 1)
        return;
    const std::size_t length = word(m_held, 4);
    if (word(m_held, 2) != 0 || length < minLengthField || length > maxLengthField) {
        m_held.clear();
        m_state = State::Malformed;
    }
}

void Assembler::clear()
{
    m_held.clear();
    m_state = State::Pending;
}

} // namespace envpanel::mbap
