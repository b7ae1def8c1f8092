#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace envpanel {

// What the board answers, without any timing: its address, its registers and the
// replies to the requests it knows.
class BoardModel
{
public:
    static constexpr int registerCount = 10;
    static constexpr std::uint8_t addressReadStation = 250;

    BoardModel(int address, std::uint32_t seed);

    int address() const { return m_address; }
    // Registers 0..3 stop drifting and keep these values.
    void pinValues(const std::array<std::uint16_t, 4> &values);
    // Every read moves each of registers 0..3 up by at least one step, so that a
    // master's "only when changed" shortcuts never apply, even with other
    // masters reading in between.
    void setChanging(bool changing) { m_changing = changing; }
    // The address change is neither answered nor taken.
    void setKeepsAddress(bool keeps) { m_keepsAddress = keeps; }
    // Standard Modbus firmware answers the address write with its echo.
    void setStandardEcho(bool echo) { m_standardEcho = echo; }

    // The reply to one eight-byte request whose checksum holds, or nothing when the
    // board keeps quiet (another address, broadcast).
    std::optional<std::vector<std::uint8_t>> answer(const std::array<std::uint8_t, 8> &request);

    // Reply helpers the fault injection reuses.
    static std::vector<std::uint8_t> exceptionReply(std::uint8_t address, std::uint8_t function,
                                                    std::uint8_t code);
    static void appendChecksum(std::vector<std::uint8_t> &frame);

private:
    void drift();
    std::vector<std::uint8_t> registerReply(int start, int count) const;

    int m_address;
    std::mt19937 m_random;
    std::array<std::int32_t, registerCount> m_registers{};
    bool m_pinned = false;
    bool m_changing = false;
    bool m_keepsAddress = false;
    bool m_standardEcho = false;
};

} // namespace envpanel
