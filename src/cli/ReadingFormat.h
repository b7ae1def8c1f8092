#pragma once

#include "cli/CliOptions.h"
#include "device/Reading.h"

#include <QDateTime>

#include <string>

namespace envpanel {

// The header of the window's CSV log, which the csv format shares.
inline constexpr const char *csvHeader = "time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm";

// Local time, ISO 8601 with milliseconds and the offset from UTC, always as
// +HH:MM: "2026-12-31T17:05:49.616+08:00".
std::string timestampText(const QDateTime &time);

// One line (without its newline) for a reading of four registers, scaled as the
// window shows them, "." as the decimal separator in every locale.
std::string readingLine(OutputFormat format, const std::string &time, const Reading &reading);

// One line for a board found by a scan.
std::string scanLine(OutputFormat format, int address);

// "[#####     ] 128/250, 2 found": the address reached in from..to.
std::string scanProgressText(int reached, int from, int to, int found, int width);

} // namespace envpanel
