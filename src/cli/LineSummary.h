#pragma once

#include "cli/CliOptions.h"
#include "link/LineRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace envpanel {

// What the CLI reports of one station's record of the line.
struct LineFigures {
    // The counts and the wire times.
    LineRecord::Station station;
    // Tries after the first, which the record does not count as requests of
    // their own; the caller counts them.
    std::uint64_t retries = 0;
    // From the request's last byte on the wire to the reply's last byte.
    std::optional<double> p50Ms, p95Ms, p99Ms, maxMs;

    std::uint64_t requests() const { return station.requests; }
    std::uint64_t count(Outcome outcome) const { return station.outcomes[std::size_t(outcome)]; }
    // The share of the requests, in %; 0 with none.
    double share(Outcome outcome) const;
};

LineFigures lineFigures(const LineRecord::Station &station);

// The name of an exception code, "illegal data address".
const char *exceptionName(int code);

// What read says on stderr when it ends, as ping does:
// "COM1 (/dev/ttyS0) address 1: 200 requests, 198 replies (99.0 %), 1 silent,
// 1 checksum, 4 retries; reply p50 26.1 ms, p99 27.9 ms, wire 13.5 ms". Only
// the kinds that happened are named; wire is the reply's own time on the wire.
std::string summaryLine(const std::string &port, int address, const LineFigures &figures);

// What a check was and how it came out.
struct CheckSetting {
    std::string port;
    int baud = 9600;
    int address = 1;
    std::string time; // when it began
    double minSuccess = 100;
};
// Whether a check passes: every request accepted, or at least minSuccess % of
// them, and at least one request made.
bool checkPassed(const CheckSetting &setting, const LineFigures &figures);
// The report a technician hands on, in text (several lines) or JSON (one object,
// one line); without the final newline.
std::string checkReport(OutputFormat format, const CheckSetting &setting, const LineFigures &figures);

} // namespace envpanel
