#pragma once

#include "site/SiteBoard.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace envpanel {

using InfluxTags = std::vector<std::pair<std::string, std::string>>;

// One line of InfluxDB's line protocol:
//   envpanel,port=COM1,address=1 temperature=23.45,co2=450i 1735632000123000000
// Empty when there is no value, which the protocol cannot carry.
std::string influxLine(std::string_view measurement, const InfluxTags &tags,
                       const std::vector<SiteValue> &values, std::int64_t unixNs);

} // namespace envpanel
