/*
 * Pairs table entries with registers by index up to the shorter of the two, and skips a register
 * that is absent or whose text is empty. Zero decimals marks the value as an integer.
 */
#include "site/SiteValues.h"

namespace envpanel {

std::vector<SiteValue> siteValues(const Reading &reading, const BoardTable &table)
{
    std::vector<SiteValue> out;
    for (std::size_t i = 0; i < table.size() && i < reading.registers.size(); ++i) {
        const Quantity &q = table[i];
        if (!reading.registers[i])
            continue;
        const std::string value = text(q, *reading.registers[i]);
        if (value.empty())
            continue;
        out.push_back({q.influxField, q.metric, q.textName + " in " + q.plainUnit, value, q.decimals == 0});
    }
    return out;
}

} // namespace envpanel
