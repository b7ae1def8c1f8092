#include "site/InfluxLine.h"

namespace envpanel {

namespace {

// Tag keys, tag values and field keys escape comma, equals and space; the
// measurement escapes comma and space only.
void appendEscaped(std::string &out, std::string_view text, std::string_view special)
{
    for (const char c : text) {
        if (special.find(c) != std::string_view::npos || c == '\\')
            out += '\\';
        out += c;
    }
}

} // namespace

std::string influxLine(std::string_view measurement, const InfluxTags &tags,
                       const std::vector<SiteValue> &values, std::int64_t unixNs)
{
    if (values.empty())
        return {};
    std::string line;
    appendEscaped(line, measurement, ", ");
    for (const auto &[key, value] : tags) {
        // An empty tag value is not allowed: such a tag is left out.
        if (value.empty())
            continue;
        line += ',';
        appendEscaped(line, key, ",= ");
        line += '=';
        appendEscaped(line, value, ",= ");
    }
    char separator = ' ';
    for (const SiteValue &v : values) {
        line += separator;
        separator = ',';
        appendEscaped(line, v.influxField, ",= ");
        line += '=';
        line += v.text;
        if (v.integer)
            line += 'i';
    }
    line += ' ';
    line += std::to_string(unixNs);
    return line;
}

} // namespace envpanel
