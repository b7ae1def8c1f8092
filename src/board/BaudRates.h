#pragma once

#include <array>

namespace envpanel {

// The rates the board runs at: the window's baud-rate box offers these, in this
// order, and envpanel-cli takes only these.
inline constexpr std::array<int, 5> boardBaudRates{2400, 4800, 9600, 19200, 38400};

} // namespace envpanel
