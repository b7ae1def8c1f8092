#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace envpanel {

// One accepted measurement reply: the board that sent it and the raw registers it
// carried, temperature, humidity, illuminance and CO2 in this order. A reply of
// fewer than four registers leaves the rest empty. Whoever shows or keeps a
// reading scales it with the functions in ReplyDecoder.h.
struct Reading {
    std::uint8_t station = 0;
    std::array<std::optional<std::uint16_t>, 4> registers;
};

} // namespace envpanel
