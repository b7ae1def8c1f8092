#pragma once

#include "link/BoardMaster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace envpanel {

// What the commands read from an exchange's ending, and how they name it.

// "address 5"
std::string addressText(int address);
// The start of a reply as hex, " ..." after it when there was more.
std::string shownHex(const std::vector<std::uint8_t> &bytes);

// Register 0 of station: what a scan and set-address ask to learn whether a
// board is there. At 250 that read is the address read, which every board
// answers with its own address.
Request presenceRead(int station);
// The address a board answered the read at 250 with.
std::string answeringAddress(const Exchange &exchange, bool modbusTcp);
// Whether a presence read found a board at station.
bool answersAt(int station, const Exchange &exchange, bool modbusTcp);
// Nothing at all came back.
bool quiet(const Exchange &exchange);

} // namespace envpanel
