// Whatever a Modbus TCP client or gateway sends: the stream is cut into frames
// without a crash, each frame survives the trip to RTU and back, and the line's
// server never puts on the line what it must refuse.
#include "board/Request.h"
#include "core/Crc16.h"
#include "modbustcp/LineForwarding.h"
#include "modbustcp/Mbap.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace envpanel;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr Outcome outcomes[] = {Outcome::Accepted, Outcome::Silent, Outcome::Checksum, Outcome::WrongStation,
                                Outcome::WrongFunctionOrLength, Outcome::Exception, Outcome::PortLost};

void check(const mbap::Frame &frame, bool allowWrite)
{
    require(!frame.pdu.empty() && frame.pdu.size() <= mbap::maxPduLength);
    // The frame as RTU and back is the frame.
    const std::vector<std::uint8_t> rtu = mbap::toRtu(frame.unit, frame.pdu);
    require(checksumHolds(rtu));
    const auto again = mbap::fromRtu(rtu, frame.transaction);
    require(again && *again == frame);

    const Forwarding forwarding = forwardingOf(frame, allowWrite);
    require(forwarding.request.has_value() == (forwarding.exception == 0));
    if (forwarding.request) {
        const RequestFrame &onLine = forwarding.request->frame;
        require(checksumHolds(onLine) && onLine[0] == frame.unit && onLine[1] == frame.pdu[0]);
        // Without the right to write, only reads reach the line.
        require(allowWrite || onLine[1] == 0x03 || onLine[1] == 0x04);
    }
    for (const Outcome outcome : outcomes) {
        const mbap::Frame reply = replyOf(frame, outcome, rtu);
        require(reply.transaction == frame.transaction && reply.unit == frame.unit && !reply.pdu.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte: how the stream is cut into reads, and whether writes are allowed.
    const std::size_t piece = std::size_t(data[0] & 0x3F) + 1;
    const bool allowWrite = (data[0] & 0x40) != 0;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    mbap::Assembler assembler;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        assembler.feed(stream.subspan(at, std::min(piece, stream.size() - at)));
        while (const auto frame = assembler.next()) {
            check(*frame, allowWrite);
            // Encoded again, it is read again as itself.
            mbap::Assembler fresh;
            fresh.feed(mbap::encode(*frame));
            const auto same = fresh.next();
            require(same && *same == *frame);
        }
        if (assembler.state() != mbap::Assembler::State::Pending)
            break;
    }
    return 0;
}
