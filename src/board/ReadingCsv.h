#pragma once

#include "board/Reading.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace envpanel {

// The CSV of accepted readings that the window's log and envpanel-cli's csv
// output both write, one row a reading.
inline constexpr std::string_view readingCsvHeader = "time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm";

// Local time, ISO 8601 with milliseconds and the offset from UTC always as
// +HH:MM or -HH:MM: "2026-12-31T08:45:12.345+08:00". The zone is the one TZ
// names when called.
std::string localTimeText(std::int64_t msSinceEpoch);

// One row without its newline: the time as given, the station, then the four
// values as the boxes show them with "." as the decimal separator, empty where
// the reply carried fewer registers.
std::string readingCsvRow(std::string_view time, const Reading &reading);

} // namespace envpanel
