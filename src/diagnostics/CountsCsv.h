#pragma once

#include "link/LineRecord.h"

#include <string>

namespace envpanel {

// The counts of the record as CSV, one row per kind: first all stations
// together ("all"), then each station by number. Columns: station, kind,
// count, and the count's share of that station's requests in percent with one
// decimal (empty for the stray bytes, which are bytes, not requests). An
// exception code has its own kind, "exception_code_N". Lines end in CRLF.
std::string countsCsv(const LineRecord &record);

} // namespace envpanel
