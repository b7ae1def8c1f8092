#pragma once

#include "cli/CliOptions.h"
#include "board/Reading.h"

#include <string>

namespace envpanel {

// One line (without its newline) for a reading of four registers, scaled as the
// window shows them, "." as the decimal separator in every locale. The csv
// format's line is the window's log row (device/ReadingCsv.h), under its header.
std::string readingLine(OutputFormat format, const std::string &time, const Reading &reading);

// One line for a board found by a scan.
std::string scanLine(OutputFormat format, int address);

// "[#####     ] 128/250, 2 found": the address reached in from..to.
std::string scanProgressText(int reached, int from, int to, int found, int width);

} // namespace envpanel
