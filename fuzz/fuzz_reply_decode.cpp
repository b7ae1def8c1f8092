// Whatever arrives on the line: the decoder must never crash, and it must never
// show a measurement or device information whose frame does not hold.
#include "core/Crc16.h"
#include "core/HexText.h"
#include "core/NumericText.h"
#include "board/ReplyDecoder.h"
#include "board/ReplyMode.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace envpanel;

namespace {

// Aborting is what makes the fuzzer keep the input as a crash, so each decoder rule below is
// checked through this.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr short modes[] = {NoReply, MeasurementReply, AddressChangeReply, AddressReadReply,
                           DeviceInfoReply, CoilWriteReply};

// Looks only at the decoded contents and not at trusted, so it serves both a rejected frame and a
// mode that has nothing to show.
bool nothingDecoded(const DecodedReply &decoded)
{
    for (const auto &value : decoded.values) {
        if (value)
            return false;
    }
    return !decoded.address && !decoded.deviceInfo;
}

void checkMeasurement(std::span<const std::uint8_t> reply, const DecodedReply &decoded)
{
    require(!decoded.address && !decoded.deviceInfo);
    // A measurement that is not trusted must be wholly empty; a partly filled one would show
    // values from a broken frame.
    if (!decoded.trusted) {
        require(nothingDecoded(decoded));
        return;
    }
    // Five bytes are the shortest frame, three before the data and two of checksum. This must come
    // before reply[2] is read.
    require(reply.size() >= 5);
    const std::size_t byteCount = reply[2];
    // Bytes after the frame are allowed, so the checksum below covers only the counted part: a
    // byte count of 8 means the first 13 bytes, however many follow.
    require(reply.size() >= byteCount + 5);
    require((reply[1] & 0x80) == 0);
    require(checksumHolds(reply.first(byteCount + 5)));
    for (std::size_t k = 0; k < decoded.values.size(); ++k) {
        // Two data bytes fill one value, from the front: a byte count of 4 sets values 0 and 1 and
        // must leave the others empty.
        require(decoded.values[k].has_value() == (k < byteCount / 2));
        if (!decoded.values[k])
            continue;
        // Every text shown must read back as a number in the register's range.
        const std::optional<double> value = parseNumeric(*decoded.values[k]);
        require(value.has_value());
        // The first two count in signed hundredths. Register 20000 is 200.00, while 20001 is taken
        // as 20001 - 65536 = -45535, or -455.35, just inside the lower bound. The others are
        // unsigned and end at 65534, because 65535 marks a sensor that is not fitted.
        if (k < 2)
            require(*value >= -455.36 && *value <= 200.0);
        else
            require(*value >= 0.0 && *value <= 65534.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the mode and the rest is the reply, which may be empty.
    const short mode = modes[data[0] % std::size(modes)];
    const std::span<const std::uint8_t> reply(data + 1, size - 1);

    require(receiveHexText(reply).size() == 3 * reply.size());
    require(requestHexText(reply).size() == 3 * reply.size());

    const DecodedReply decoded = decodeReply(mode, reply);
    switch (mode) {
    case MeasurementReply:
        checkMeasurement(reply, decoded);
        break;
    case DeviceInfoReply:
        if (decoded.trusted) {
            require(reply.size() >= 16 && checksumHolds(reply.first(16)));
            require(decoded.deviceInfo && decoded.deviceInfo->size() == 11);
        } else {
            require(nothingDecoded(decoded));
        }
        break;
    case AddressChangeReply:
    case AddressReadReply: {
        // These modes are trusted whatever the bytes are, even none, so a short reply shows up
        // only as a missing address.
        require(decoded.trusted);
        // Standard firmware's echo of the address write carries 00 at 3 and
        // the address at 5.
        const bool echo = mode == AddressChangeReply && reply.size() >= 6 && reply[3] == 0;
        // A five-byte reply with 00 at 3 is too short for an echo, so the address is taken from 3
        // and reads "0".
        const std::size_t at = mode == AddressChangeReply ? (echo ? 5 : 3) : 0;
        require(decoded.address.has_value() == (reply.size() > at));
        if (decoded.address)
            require(*decoded.address == std::to_string(reply[at]));
        break;
    }
    // Reached by the modes that carry no values: the reply counts as trusted, yet nothing may be
    // filled in.
    default:
        require(decoded.trusted && nothingDecoded(decoded));
        break;
    }
    return 0;
}
