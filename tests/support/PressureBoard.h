#pragma once

#include "board/BoardTable.h"

// A board with a fifth register that no part of the program knows: air pressure
// in tenths of a hectopascal at register 4. Whatever reads the board's table
// must carry it with no change of its own.
inline envpanel::BoardTable pressureBoard()
{
    std::vector<envpanel::Quantity> quantities = envpanel::BoardTable::standard().quantities();
    quantities.push_back({4, "气压", "hPa", "气压", "hPa", "pressure", "hPa", 1, std::nullopt, "pressure_hpa",
                          "envpanel_pressure_hectopascals", "pressure"});
    return envpanel::BoardTable(std::move(quantities));
}
