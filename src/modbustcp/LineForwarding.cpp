/*
 * Decides what a Modbus TCP request becomes on the board's line and what the client hears back.
 * forwardingOf checks the function, then the length, then the register count, and yields a request
 * or an exception code; replyOf turns the ended exchange into the client's frame. Neither keeps
 * state, so LineServer holds the client's frame between the two calls.
 */
#include "modbustcp/LineForwarding.h"

namespace envpanel {

namespace {

constexpr std::uint8_t readInputRegisters = 0x04;
// Every request of the board is a function code and four bytes.
constexpr std::size_t boardPduLength = 5;

// The request stays empty, which is what LineServer tests before it answers with the code.
Forwarding refused(std::uint8_t code)
{
    Forwarding forwarding;
    forwarding.exception = code;
    return forwarding;
}

} // namespace

Forwarding forwardingOf(const mbap::Frame &frame, bool allowWrite)
{
    if (frame.pdu.empty())
        return refused(mbap::illegalFunction);
    const std::uint8_t fn = frame.pdu[0];
    const bool read = fn == function::readRegisters || fn == readInputRegisters;
    const bool write = fn == function::writeCoil || fn == function::writeRegister || fn == function::deviceInfo;
    // The function is judged before the length, so an unsupported one, or a write without
    // allowWrite, gets 01 even when its PDU also has the wrong length.
    if (!read && !(write && allowWrite))
        return refused(mbap::illegalFunction);
    if (frame.pdu.size() != boardPduLength)
        return refused(mbap::illegalDataValue);

    RequestHead head{frame.unit, frame.pdu[0], frame.pdu[1], frame.pdu[2], frame.pdu[3], frame.pdu[4]};
    RequestKind kind = RequestKind::Measurement;
    if (read) {
        // A count the byte count of a reply cannot hold has no answer.
        const int count = (frame.pdu[3] << 8) | frame.pdu[4];
        // 00 02 in the last two bytes reads as 2; 00 00 reads as 0 and is refused with 03.
        if (count < 1 || count > maxRegisters)
            return refused(mbap::illegalDataValue);
        // The board answers this read at 250 from its own address.
        if (head == addressReadHead())
            kind = RequestKind::AddressRead;
    } else if (fn == function::writeCoil) {
        kind = RequestKind::CoilWrite;
    } else if (fn == function::writeRegister) {
        kind = RequestKind::AddressChange;
    } else {
        kind = RequestKind::DeviceInfo;
    }
    Forwarding forwarding;
    forwarding.request = makeRequest(kind, head);
    return forwarding;
}

mbap::Frame replyOf(const mbap::Frame &request, Outcome outcome, std::span<const std::uint8_t> replyFrame)
{
    switch (outcome) {
    case Outcome::Accepted:
    case Outcome::Exception:
        // The station and the checksum are cut off, so a seven-byte RTU frame leaves a PDU of
        // four. A frame of three bytes or fewer has no room for a function code and is answered
        // like a silent board.
        if (replyFrame.size() > 3) {
            mbap::Frame reply;
            reply.transaction = request.transaction;
            reply.unit = request.unit;
            reply.pdu.assign(replyFrame.begin() + 1, replyFrame.end() - checksumLength);
            return reply;
        }
        return mbap::exceptionReply(request, mbap::targetSilent);
    case Outcome::PortLost:
        return mbap::exceptionReply(request, mbap::pathUnavailable);
    case Outcome::Silent:
    case Outcome::Checksum:
    case Outcome::WrongStation:
    case Outcome::WrongFunctionOrLength:
        break;
    }
    return mbap::exceptionReply(request, mbap::targetSilent);
}

} // namespace envpanel
