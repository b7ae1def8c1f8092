/*
 * Turns one station's line statistics into text: a one-line summary, or a check report as JSON or
 * as an aligned table. lineFigures() adds the reply-time quantiles to the station's counts, and
 * both texts are built from its result. checkPassed() gives the verdict that checkReport() prints,
 * so a caller that asks it with the same setting and figures agrees with the report.
 */
#include "cli/LineSummary.h"

#include "link/OutcomeText.h"

#include <QString>

namespace envpanel {

namespace {

// "." in every locale.
std::string fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals).toStdString();
}

std::string counted(std::uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xE4 would be negative and would wrongly pass
        // the test for control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A missing time is written as null, since 0.00 would read as a measured one.
std::string jsonNumber(const std::optional<double> &value)
{
    return value ? fixed(*value, 2) : std::string("null");
}

} // namespace

// In percent: 3 of 4 requests gives 75.0. With no requests the share is 0.0 rather than a division
// by zero.
double LineFigures::share(Outcome outcome) const
{
    return requests() == 0 ? 0.0 : 100.0 * double(count(outcome)) / double(requests());
}

LineFigures lineFigures(const LineRecord::Station &station)
{
    LineFigures figures;
    figures.station = station;
    figures.p50Ms = LineRecord::quantileMs(station, 0.50);
    figures.p95Ms = LineRecord::quantileMs(station, 0.95);
    figures.p99Ms = LineRecord::quantileMs(station, 0.99);
    // The maximum is filled in only beside a median, so a station without reply times has none;
    // the table in checkReport() relies on the two coming together.
    if (figures.p50Ms)
        figures.maxMs = station.lastByteMaxMs;
    return figures;
}

// A code not listed, such as 7, still gets words, so its row in the report has a label beside the
// number.
const char *exceptionName(int code)
{
    switch (code) {
    case 1: return "illegal function";
    case 2: return "illegal data address";
    case 3: return "illegal data value";
    case 4: return "device failure";
    case 5: return "acknowledge";
    case 6: return "device busy";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target did not respond";
    default: return "unknown exception";
    }
}

// With 200 requests and 198 accepted, the line begins with the port and address, then "200
// requests, 198 replies (99.0 %)". What follows is added only when there is something to tell.
std::string summaryLine(const std::string &port, int address, const LineFigures &figures)
{
    std::string line = port + " address " + std::to_string(address) + ": "
            + counted(figures.requests(), "request", "requests") + ", "
            + counted(figures.count(Outcome::Accepted), "reply", "replies") + " ("
            + fixed(figures.share(Outcome::Accepted)) + " %)";
    for (const OutcomeText &name : outcomeTexts) {
        // Accepted replies are already given above, and outcomes that did not occur are left out
        // to keep the line short.
        if (name.outcome == Outcome::Accepted || figures.count(name.outcome) == 0)
            continue;
        // Exceptions are split by code instead of given as one total: "2 exceptions (code 2), 1
        // exception (code 4)".
        if (name.outcome == Outcome::Exception) {
            for (const auto &[code, n] : figures.station.exceptions)
                line += ", " + counted(n, "exception", "exceptions") + " (code " + std::to_string(code) + ")";
            continue;
        }
        line += ", " + std::to_string(figures.count(name.outcome)) + " " + name.name;
    }
    if (figures.station.strayBytes > 0)
        line += ", " + counted(figures.station.strayBytes, "stray byte", "stray bytes");
    if (figures.retries > 0)
        line += ", " + counted(figures.retries, "retry", "retries");
    if (figures.p50Ms && figures.p99Ms)
        line += "; reply p50 " + fixed(*figures.p50Ms) + " ms, p99 " + fixed(*figures.p99Ms) + " ms, wire "
                + fixed(figures.station.replyWireMs) + " ms";
    // Replies after their request had ended: how late, as --timeout counts.
    if (const auto lateMs = LineRecord::lateQuantileMs(figures.station, 0.5))
        line += "; " + counted(figures.station.late, "late reply", "late replies") + ", about "
                + fixed(*lateMs, 0) + " ms: raise --timeout";
    return line;
}

// A check that made no requests fails, even with a minimum of 0.
bool checkPassed(const CheckSetting &setting, const LineFigures &figures)
{
    if (figures.requests() == 0)
        return false;
    // When every request was accepted, whole numbers decide and the division is not relied on.
    // Otherwise the unrounded share is compared: 2374 of 2500 is 94.96 %, which prints as 95.0 but
    // does not reach a minimum of 95.
    return figures.count(Outcome::Accepted) == figures.requests()
            || figures.share(Outcome::Accepted) >= setting.minSuccess;
}

// Neither form ends with a line break, so the caller adds it when printing.
std::string checkReport(OutputFormat format, const CheckSetting &setting, const LineFigures &figures)
{
    const bool passed = checkPassed(setting, figures);
    const std::string accepted = fixed(figures.share(Outcome::Accepted));
    if (format == OutputFormat::Json) {
        std::string json = "{\"port\":" + jsonString(setting.port) + ",\"baud\":" + std::to_string(setting.baud)
                + ",\"address\":" + std::to_string(setting.address) + ",\"time\":" + jsonString(setting.time)
                + ",\"requests\":" + std::to_string(figures.requests());
        // The keys of the diagnostics window's CSV export.
        for (const OutcomeText &outcome : outcomeTexts)
            json += ",\"" + std::string(outcome.key) + "\":" + std::to_string(figures.count(outcome.outcome));
        // Keyed by code, with the codes quoted because JSON keys must be strings: {"2":3,"4":1}.
        // Without exceptions the object is empty but still present.
        json += ",\"exceptions\":{";
        bool first = true;
        for (const auto &[code, n] : figures.station.exceptions) {
            json += (first ? "\"" : ",\"") + std::to_string(code) + "\":" + std::to_string(n);
            first = false;
        }
        json += "},\"late\":" + std::to_string(figures.station.late) + ",\"stray_bytes\":" + std::to_string(figures.station.strayBytes)
                + ",\"reply_ms\":{\"p50\":" + jsonNumber(figures.p50Ms) + ",\"p95\":" + jsonNumber(figures.p95Ms)
                + ",\"p99\":" + jsonNumber(figures.p99Ms) + ",\"max\":" + jsonNumber(figures.maxMs) + "}"
                + ",\"wire_ms\":{\"request\":" + fixed(figures.station.requestWireMs, 2)
                + ",\"reply\":" + fixed(figures.station.replyWireMs, 2)
                + ",\"silent_interval\":" + fixed(figures.station.silentIntervalMs, 2) + "}"
                + ",\"accepted_percent\":" + accepted + ",\"min_success_percent\":" + fixed(setting.minSuccess)
                + ",\"passed\":" + (passed ? "true" : "false") + "}";
        return json;
    }

    constexpr int labelWidth = 26;
    // Pads the label to 26 columns and sets the number right-aligned in 8 more: "requests" is
    // followed by 18 spaces, then 200 by 5 spaces and its digits. The lower bound of 1 keeps a
    // space after a label that is too long, and stops a negative width from becoming a huge
    // size_t.
    auto row = [&](const std::string &label, std::uint64_t n, bool withShare, double share) {
        std::string text = label + std::string(std::size_t(std::max<int>(1, labelWidth - int(label.size()))), ' ');
        const std::string number = std::to_string(n);
        text += std::string(std::size_t(std::max<int>(0, 8 - int(number.size()))), ' ') + number;
        if (withShare) {
            const std::string percent = fixed(share);
            text += std::string(std::size_t(std::max<int>(1, 8 - int(percent.size()))), ' ') + percent + " %";
        }
        return text + "\n";
    };

    std::string text = "Line check of " + setting.port + " at " + std::to_string(setting.baud) + " baud, address "
            + std::to_string(setting.address) + ", from " + setting.time + "\n";
    text += row("requests", figures.requests(), false, 0);
    // Unlike the summary line, the table lists outcomes with a count of zero too, so its outcome
    // rows are the same for each check.
    for (const OutcomeText &name : outcomeTexts) {
        text += row(name.name, figures.count(name.outcome), true, figures.share(name.outcome));
        if (name.outcome == Outcome::Exception) {
            // The codes are indented under the exception row and carry no share, as that row
            // already shows the share for all of them.
            for (const auto &[code, n] : figures.station.exceptions)
                text += row("  " + std::to_string(code) + " " + exceptionName(code), n, false, 0);
        }
    }
    text += row("late replies", figures.station.late, false, 0);
    text += row("stray bytes", figures.station.strayBytes, false, 0);
    // The median stands for all four times, which are dereferenced on this one test, so
    // quantileMs() must give a value for each quantile of a station or for none.
    if (figures.p50Ms) {
        // The labels in these literals are padded by hand to labelWidth, so a change of that width
        // must be made here too.
        text += "reply time                p50 " + fixed(*figures.p50Ms) + " ms, p95 " + fixed(*figures.p95Ms)
                + " ms, p99 " + fixed(*figures.p99Ms) + " ms, max " + fixed(*figures.maxMs) + " ms\n";
        text += "wire time                 request " + fixed(figures.station.requestWireMs) + " ms, reply "
                + fixed(figures.station.replyWireMs) + " ms, silent interval " + fixed(figures.station.silentIntervalMs) + " ms\n";
    } else {
        text += "reply time                no reply accepted\n";
    }
    text += std::string("result                    ") + (passed ? "passed" : "failed") + ": " + accepted
            + " % accepted, " + fixed(setting.minSuccess) + " % needed";
    return text;
}

} // namespace envpanel
