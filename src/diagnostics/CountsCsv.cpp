/*
 * Turns a line record into CSV text in memory: the header, a block of rows for the total, then a
 * block per station in the order the record lists them, with one row writer behind all of them.
 */
#include "diagnostics/CountsCsv.h"

#include "diagnostics/LineRecordText.h"

#include <cstdio>

namespace envpanel {

namespace {

std::string percentText(std::uint64_t count, std::uint64_t requests)
{
    // Keeps 0/0 out of the file, which would print as nan; 1 of 8 requests gives 12.5.
    if (requests == 0)
        return "0.0";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 100.0 * double(count) / double(requests));
    return text;
}

void appendStation(std::string &out, const std::string &name, const LineRecord::Station &s)
{
    const auto row = [&](const std::string &kind, std::uint64_t count, bool share) {
        out += name + ',' + kind + ',' + std::to_string(count) + ',';
        if (share)
            out += percentText(count, s.requests);
        out += "\r\n";
    };
    row("requests", s.requests, true);
    for (const OutcomeText &text : outcomeTexts) {
        row(text.key, s.outcomes[std::size_t(text.outcome)], true);
        // The codes follow right under the exception row they break down, but their percentages
        // are still of the station's requests, not of its exceptions.
        if (text.outcome == Outcome::Exception) {
            for (const auto &[code, count] : s.exceptions)
                row("exception_code_" + std::to_string(code), count, true);
        }
    }
    row("late", s.late, true);
    row("stray_bytes", s.strayBytes, false);
}

} // namespace

std::string countsCsv(const LineRecord &record)
{
    std::string out = "station,kind,count,percent_of_requests\r\n";
    appendStation(out, "all", record.total());
    for (const auto &[number, station] : record.stations())
        appendStation(out, std::to_string(number), station);
    return out;
}

} // namespace envpanel
