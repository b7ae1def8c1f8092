#pragma once

#include "cli/CliOptions.h"
#include "board/BoardTable.h"
#include "board/Reading.h"

#include <string>
#include <string_view>

namespace envpanel {

// One line (without its newline) for a reading, a value for each quantity of the
// table, "." as the decimal separator in every locale; a quantity without a
// value (fewer registers, no sensor fitted) is "—" in text and null in JSON,
// whose keys are the CSV's columns. The csv format's line is the window's log
// row (board/ReadingCsv.h), under its header.
std::string readingLine(OutputFormat format, std::string_view time, const Reading &reading,
                        const BoardTable &table = BoardTable::standard());

// One line for a board found by a scan; with the rate it answered at when the
// scan tried every rate (baud above 0).
std::string scanLine(OutputFormat format, int address, int baud = 0);

// "[#####     ] 128/250, 2 found": the address reached in from..to.
std::string scanProgressText(int reached, int from, int to, int found, int width);

} // namespace envpanel
