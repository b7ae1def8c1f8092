/*
 * Builds the eight-byte request frames and works out how many bytes each one's reply takes. A head
 * function lays out six bytes for one kind of request, makeRequest() adds the checksum and the
 * kind, and replyLength() later reads both the kind and the register count back from the finished
 * Request.
 */
#include "board/Request.h"

#include "core/Crc16.h"

#include <algorithm>

namespace envpanel {

RequestHead measurementHead(std::uint8_t station, std::uint8_t function,
                            std::uint8_t startRegister, std::uint8_t registerCount)
{
    return {station, function, 0x00, startRegister, 0x00, registerCount};
}

RequestHead addressChangeHead(std::uint8_t presentAddress, std::uint8_t newAddress)
{
    return {presentAddress, function::writeRegister, addressRegisterHigh, 0x00, 0x00, newAddress};
}

RequestHead addressReadHead()
{
    return {addressReadStation, function::readRegisters, 0x00, 0x00, 0x00, 0x01};
}

RequestHead deviceInfoHead(std::uint8_t station)
{
    return {station, function::deviceInfo, 0x00, 0x00, 0x00, 0x05};
}

RequestHead coilWriteHead(std::uint8_t station, std::uint8_t coilHigh, std::uint8_t coilLow,
                          std::uint8_t valueHigh, std::uint8_t valueLow)
{
    return {station, function::writeCoil, coilHigh, coilLow, valueHigh, valueLow};
}

RequestFrame withChecksum(const RequestHead &head)
{
    RequestFrame frame{};
    std::copy(head.begin(), head.end(), frame.begin());
    // Taken over the six head bytes alone: a CRC of 0x1234 would end the frame as 34 12.
    const std::uint16_t crc = crc16Modbus(head);
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

Request makeRequest(RequestKind kind, const RequestHead &head)
{
    return {kind, withChecksum(head)};
}

int replyLength(const Request &request)
{
    switch (request.kind) {
    case RequestKind::Measurement:
        // Four registers give 2 * 4 + 5 = 13 bytes and 125 give 255, while 126 already give 0.
        return request.frame[5] > maxRegisters ? 0 : measurementReplyLength(request.frame[5]);
    case RequestKind::AddressChange: return addressChangeReplyLength;
    case RequestKind::AddressRead: return addressReadReplyLength;
    case RequestKind::DeviceInfo: return deviceInfoReplyLength;
    case RequestKind::CoilWrite: return coilWriteReplyLength;
    }
    return 0;
}

int longestReplyLength(const Request &request)
{
    // Either answer may come, so the longer counts: max(6, 8) = 8.
    if (request.kind == RequestKind::AddressChange)
        return std::max(replyLength(request), addressChangeEchoLength);
    return replyLength(request);
}

} // namespace envpanel
