/*
 * Builds eight-byte request frames. The request functions only choose the six leading bytes;
 * makeRequest appends the checksum for all of them.
 */
#include "core/RequestFrame.h"

#include "core/Crc16.h"

namespace envpanel {

RequestFrame makeRequest(std::uint8_t address, std::uint8_t function, std::uint8_t d2,
                         std::uint8_t d3, std::uint8_t d4, std::uint8_t d5)
{
    RequestFrame frame{address, function, d2, d3, d4, d5, 0, 0};
    // Taken over the first six bytes only, then stored low byte first: a checksum of 0x1234 puts
    // 0x34 at 6 and 0x12 at 7.
    const std::uint16_t crc = crc16Modbus(std::span(frame).first(6));
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}

RequestFrame measurementRequest(std::uint8_t station, std::uint8_t function,
                                std::uint8_t startRegister, std::uint8_t registerCount)
{
    // The high bytes of start and count are fixed at zero, so both stay within 0 to 255.
    return makeRequest(station, function, 0x00, startRegister, 0x00, registerCount);
}

RequestFrame addressChangeRequest(std::uint8_t presentAddress, std::uint8_t newAddress)
{
    // From address 1 to 5 the head is 01 06 0B 00 00 05.
    return makeRequest(presentAddress, 0x06, 0x0B, 0x00, 0x00, newAddress);
}

RequestFrame addressReadRequest()
{
    // Every board answers at 250 whatever its own address is.
    return makeRequest(0xFA, 0x03, 0x00, 0x00, 0x00, 0x01);
}

RequestFrame deviceInfoRequest(std::uint8_t station)
{
    return makeRequest(station, 0x26, 0x00, 0x00, 0x00, 0x05);
}

RequestFrame coilWriteRequest(std::uint8_t station, std::uint8_t coilHigh, std::uint8_t coilLow,
                              std::uint8_t valueHigh, std::uint8_t valueLow)
{
    return makeRequest(station, 0x05, coilHigh, coilLow, valueHigh, valueLow);
}

} // namespace envpanel
