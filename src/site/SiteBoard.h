#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace envpanel {

// One quantity of a reading as the site's monitoring names it. A quantity the
// board has no sensor for is not here at all.
struct SiteValue {
    std::string influxField; // "temperature"
    std::string metric;      // "envpanel_temperature_celsius"
    std::string help;        // "temperature in degrees Celsius"
    std::string text;        // "23.45", "." always
    bool integer = false;    // written 100i in influx lines
};

// What the watcher knows of one board on the line after a round.
struct SiteBoard {
    int address = 0;
    bool answered = false;             // its reading of the last round was accepted
    std::optional<std::int64_t> lastReadingMs; // Unix time of the last accepted reading
    std::vector<SiteValue> values;     // of the last round's reading; empty when it did not answer
};

} // namespace envpanel
