// The protocol codec, frame by frame: what every poll costs before the serial line.
#include "core/Crc16.h"
#include "core/HexText.h"
#include "board/ReplyDecoder.h"
#include "board/ReplyMode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The register read of four registers at station 1 and the board's reply to it.
constexpr std::array<std::uint8_t, 8> request{0x01, 0x03, 0x00, 0x00, 0x00, 0x04, 0x44, 0x09};
// The registers hold 0x0929 = 2345, 0x11D7 = 4567, 0x0064 = 100 and 0x01C2 = 450, which
// referenceDecode() writes as 23.45, 45.67, 100 and 450. The checksum comes last, low byte first.
constexpr std::array<std::uint8_t, 13> reply{0x01, 0x03, 0x08, 0x09, 0x29, 0x11, 0xD7,
                                             0x00, 0x64, 0x01, 0xC2, 0x5B, 0xF2};

void crc16OfRequestHead(benchmark::State &state)
{
    // The checksum covers the first six bytes; the last two of the request are the checksum
    // itself.
    std::array<std::uint8_t, 6> head{};
    std::copy_n(request.begin(), head.size(), head.begin());
    for (auto _ : state) {
        // Makes the compiler assume that the bytes may have changed, so it cannot work out the
        // result once and reuse it. The second call keeps the result from being discarded as
        // unused.
        benchmark::DoNotOptimize(head);
        benchmark::DoNotOptimize(envpanel::crc16Modbus(head));
    }
}
BENCHMARK(crc16OfRequestHead);

void requestHexText(benchmark::State &state)
{
    // A copy that is not const, since the loop has to present the bytes as changeable.
    auto bytes = request;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(envpanel::requestHexText(bytes));
    }
}
BENCHMARK(requestHexText);

void receiveHexText(benchmark::State &state)
{
    // The 13 bytes of the reply, against 8 in the request, so the two hex timings are not for
    // equal lengths.
    auto bytes = reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(envpanel::receiveHexText(bytes));
    }
}
BENCHMARK(receiveHexText);

void decodeMeasurementReply(benchmark::State &state)
{
    // The reply must pass the decoder's checks for the whole path to be timed; altering a byte
    // means altering its checksum too.
    auto bytes = reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(envpanel::decodeReply(envpanel::MeasurementReply, bytes));
    }
}
BENCHMARK(decodeMeasurementReply);

// Plain references to weigh the codec against: the textbook bit-at-a-time
// checksum and printf-style hex text, as a first version would write them.
std::uint16_t referenceCrc(const std::uint8_t *bytes, std::size_t n)
{
    // The Modbus checksum starts from all ones and shifts right, low bit first. For a first byte
    // 0x01 the value becomes 0xFFFE, then 0x7FFF after one shift, then 0x3FFF ^ 0xA001 = 0x9FFE
    // after the next.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

std::string referenceHex(const std::uint8_t *bytes, std::size_t n, const char *format)
{
    std::string text;
    // Room for two digits, one space and the terminator; a longer format would be cut. The format
    // must take exactly one integer.
    char cell[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(cell, sizeof cell, format, bytes[i]);
        text += cell;
    }
    return text;
}

// Checksum, length and function checked, then the four texts.
std::array<std::string, 4> referenceDecode(const std::uint8_t *bytes, std::size_t n)
{
    std::array<std::string, 4> values;
    // The length is tested first, so the indexing after it stays within the frame. A frame that
    // fails gives four empty texts.
    if (n != 13 || bytes[1] != 0x03 || bytes[2] != 8
        || referenceCrc(bytes, n - 2) != (bytes[n - 2] | (bytes[n - 1] << 8)))
        return values;
    char text[16];
    for (int i = 0; i < 4; ++i) {
        // Registers come high byte first, from byte 3 on: i = 1 reads bytes 5 and 6.
        const unsigned raw = unsigned(bytes[3 + 2 * i] << 8 | bytes[4 + 2 * i]);
        if (i < 2) {
            // The first two values are signed hundredths: above 20000 a raw value is taken as
            // negative, so 65036 becomes -500 and reads "-5.00". 0xFFFF is set apart and reads as
            // 0, not as -1.
            const int v = raw == 0xFFFF ? 0 : raw > 20000 ? int(raw) - 65536 : int(raw);
            // The sign is written separately, because -50 / 100 is 0 and would lose it; this way
            // -50 reads "-0.50".
            std::snprintf(text, sizeof text, "%s%d.%02d", v < 0 ? "-" : "", std::abs(v) / 100, std::abs(v) % 100);
        } else {
            // The last two are unsigned whole numbers, with 0xFFFF again read as 0.
            std::snprintf(text, sizeof text, "%u", raw == 0xFFFF ? 0u : raw);
        }
        values[size_t(i)] = text;
    }
    return values;
}

void referenceCrcOfRequestHead(benchmark::State &state)
{
    auto bytes = request;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        // The same six bytes as in crc16OfRequestHead, so the two timings can be compared.
        benchmark::DoNotOptimize(referenceCrc(bytes.data(), 6));
    }
}
BENCHMARK(referenceCrcOfRequestHead);

void referenceRequestHexText(benchmark::State &state)
{
    auto bytes = request;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        // The space follows each byte here, as in "01 03 ", while the receive format puts it in
        // front.
        benchmark::DoNotOptimize(referenceHex(bytes.data(), bytes.size(), "%02X "));
    }
}
BENCHMARK(referenceRequestHexText);

void referenceReceiveHexText(benchmark::State &state)
{
    auto bytes = reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(referenceHex(bytes.data(), bytes.size(), " %02X"));
    }
}
BENCHMARK(referenceReceiveHexText);

void referenceDecodeMeasurementReply(benchmark::State &state)
{
    auto bytes = reply;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        // Same frame as decodeMeasurementReply; the time includes building the four strings.
        benchmark::DoNotOptimize(referenceDecode(bytes.data(), bytes.size()));
    }
}
BENCHMARK(referenceDecodeMeasurementReply);

} // namespace

// Supplies main(), which runs the benchmarks registered above and takes the library's command-line
// options.
BENCHMARK_MAIN();
