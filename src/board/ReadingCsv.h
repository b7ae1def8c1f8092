#pragma once

#include "board/BoardTable.h"
#include "board/Reading.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace envpanel {

// The CSV of accepted readings that the window's log and envpanel-cli's csv
// output both write, one row a reading: time, station, then a column a quantity
// of the table ("time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm").
std::string readingCsvHeader(const BoardTable &table = BoardTable::standard());

// Local time, ISO 8601 with milliseconds and the offset from UTC always as
// +HH:MM or -HH:MM: "2026-12-31T08:45:12.345+08:00". The zone is the one TZ
// names when called.
std::string localTimeText(std::int64_t msSinceEpoch);
// The same text at the end of into.
void appendLocalTimeText(std::string &into, std::int64_t msSinceEpoch);

// One row without its newline: the time as given, the station, then the value
// of each quantity of the table with "." as the decimal separator, empty where
// the reply carried fewer registers or no sensor is fitted.
std::string readingCsvRow(std::string_view time, const Reading &reading,
                          const BoardTable &table = BoardTable::standard());

} // namespace envpanel
