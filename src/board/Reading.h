#pragma once

#include "board/BoardTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace envpanel {

// One accepted measurement reply: the board that sent it and the raw register of
// each quantity of the table it was decoded with, in the table's order. A reply
// of fewer registers leaves the rest empty. Whoever shows or keeps a reading
// scales it with the table's functions (board/BoardTable.h).
struct Reading {
    explicit Reading(std::size_t quantities = BoardTable::standard().size()) : registers(quantities) {}

    std::uint8_t station = 0;
    std::vector<std::optional<std::uint16_t>> registers;
};

} // namespace envpanel
