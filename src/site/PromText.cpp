/*
 * Builds the exposition as one string: a private Writer collects the text while promText() goes
 * through the metric families one after another. The boards supply the gauges of the last round;
 * the line record supplies the counters and the histogram. Each family() call must come directly
 * before its own samples, as the Writer holds the head back until the first of them arrives.
 * Station 0 is skipped where a figure belongs to a request, but its stray bytes are written.
 */
#include "site/PromText.h"

#include <cstdio>
#include <map>

namespace envpanel {

namespace {

constexpr int boundStride = 10;

// These words become label values, so changing one starts a new series in Prometheus and breaks
// queries on the old one.
const char *outcomeLabel(int kind)
{
    switch (Outcome(kind)) {
    case Outcome::Accepted: return "accepted";
    case Outcome::Silent: return "silent";
    case Outcome::Checksum: return "checksum";
    case Outcome::WrongStation: return "wrong_station";
    case Outcome::WrongFunctionOrLength: return "wrong_function_or_length";
    case Outcome::Exception: return "exception";
    case Outcome::PortLost: return "port_lost";
    }
    return "other";
}

// Label values escape backslash, double quote and line feed.
std::string labelValue(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        // A line feed becomes a backslash and the letter n, since a raw one would end the sample's
        // line.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string number(double v)
{
    char buffer[32];
    // Nine significant digits without trailing zeros: 0.5 is written as "0.5", not "0.500000000".
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// Unix milliseconds as seconds, exactly: "1735632000.456", "1735631990".
std::string seconds(std::int64_t ms)
{
    std::string out = std::to_string(ms / 1000);
    const int rest = int(ms % 1000);
    // The three padded digits lose their trailing zeros: 1735632000450 gives ".450", then ".45".
    // As the rest is not zero, the loop meets another digit before it can reach the point. A rest
    // of zero gets no fraction.
    if (rest != 0) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, ".%03d", rest);
        out += buffer;
        while (out.back() == '0')
            out.pop_back();
    }
    return out;
}

class Writer
{
public:
    explicit Writer(const std::string &port) : m_port(labelValue(port)) {}

    // A family's head is written with its first sample: one without any
    // is left out.
    void family(const std::string &name, const char *type, const std::string &help)
    {
        // Overwrites a head that no sample has used, which is how an empty family disappears.
        m_head = "# HELP " + name + ' ' + help + '\n' + "# TYPE " + name + ' ' + type + '\n';
    }
    // station 0 (bytes that were nobody's) has no address label.
    void sample(const std::string &name, int station, const std::string &value,
                const std::string &moreLabels = {})
    {
        // Empty from the family's second sample on, so the head appears once.
        m_text += m_head;
        m_head.clear();
        m_text += name + "{port=\"" + m_port + '"';
        if (station > 0)
            m_text += ",address=\"" + std::to_string(station) + '"';
        // moreLabels has to begin with its own comma, because the port label is already in front
        // of it.
        m_text += moreLabels + "} " + value + '\n';
    }
    std::string take() { return std::move(m_text); }

private:
    std::string m_port;
    std::string m_head;
    std::string m_text;
};

} // namespace

std::vector<double> promBucketBoundsSeconds()
{
    const std::vector<double> &ms = LineRecord::bucketBoundsMs();
    // Stride from 1 ms, so the written bounds are the round ones: 1, 1.78,
    // 3.16 and 5.62 of each power of ten.
    std::vector<double> out;
    const int one = LineRecord::bucketOf(1.0);
    // Starts at the lowest index in step with the 1 ms bucket, so bounds below 1 ms are written as
    // well. Were that bucket number 43, the walk would take 3, 13, 23, 33, 43 and so on.
    for (int i = one % boundStride; i < int(ms.size()); i += boundStride)
        out.push_back(ms[std::size_t(i)] / 1000.0);
    return out;
}

std::string promText(const std::string &port, const std::vector<SiteBoard> &boards,
                     const LineRecord &record)
{
    Writer w(port);

    // The values, one family per quantity, in the order the boards give them.
    std::vector<std::string> order;
    // The format wants a family's samples in one group, while the boards hold them board by board,
    // so they are regrouped here. The map sorts by name; the separate order list keeps the
    // sequence in which the metrics were first met.
    std::map<std::string, std::vector<std::pair<int, std::string>>> byMetric;
    std::map<std::string, std::string> helps;
    for (const SiteBoard &b : boards) {
        for (const SiteValue &v : b.values) {
            // The first board to bring a metric also settles its help text.
            if (!helps.count(v.metric)) {
                order.push_back(v.metric);
                helps[v.metric] = v.help;
            }
            byMetric[v.metric].emplace_back(b.address, v.text);
        }
    }
    for (const std::string &metric : order) {
        w.family(metric, "gauge", helps[metric]);
        for (const auto &[address, text] : byMetric[metric])
            w.sample(metric, address, text);
    }

    w.family("envpanel_up", "gauge", "1 when the board's reading of the last round was accepted, else 0");
    for (const SiteBoard &b : boards)
        w.sample("envpanel_up", b.address, b.answered ? "1" : "0");
    w.family("envpanel_last_reading_timestamp_seconds", "gauge",
             "Unix time of the board's last accepted reading");
    for (const SiteBoard &b : boards) {
        // A board that has not yet given a reading gets no sample here, rather than a time of
        // zero.
        if (b.lastReadingMs)
            w.sample("envpanel_last_reading_timestamp_seconds", b.address, seconds(*b.lastReadingMs));
    }

    const auto &stations = record.stations();
    w.family("envpanel_requests_total", "counter", "requests to the board, each counted once by how it ended, however often it was sent");
    for (const auto &[station, s] : stations) {
        if (station > 0)
            w.sample("envpanel_requests_total", station, std::to_string(s.requests));
    }
    w.family("envpanel_request_outcomes_total", "counter", "how the requests ended, by kind");
    for (const auto &[station, s] : stations) {
        if (station == 0)
            continue;
        // Kinds with a count of zero are written too, so a series exists before its first event
        // and an increase from zero can be seen.
        for (int kind = 0; kind < outcomeKinds; ++kind) {
            w.sample("envpanel_request_outcomes_total", station, std::to_string(s.outcomes[std::size_t(kind)]),
                     std::string(",outcome=\"") + outcomeLabel(kind) + '"');
        }
    }
    w.family("envpanel_exceptions_total", "counter", "exception replies, by exception code");
    for (const auto &[station, s] : stations) {
        for (const auto &[code, count] : s.exceptions)
            w.sample("envpanel_exceptions_total", station, std::to_string(count),
                     ",code=\"" + std::to_string(code) + '"');
    }
    w.family("envpanel_late_replies_total", "counter", "replies that came after their request had ended silent");
    for (const auto &[station, s] : stations) {
        if (station > 0)
            w.sample("envpanel_late_replies_total", station, std::to_string(s.late));
    }
    w.family("envpanel_stray_bytes_total", "counter", "bytes received that were no part of an accepted reply");
    for (const auto &[station, s] : stations)
        w.sample("envpanel_stray_bytes_total", station, std::to_string(s.strayBytes));

    const std::vector<double> bounds = promBucketBoundsSeconds();
    const std::vector<double> &recordBounds = LineRecord::bucketBoundsMs();
    w.family("envpanel_response_seconds", "histogram",
             "time from the request's last byte on the wire to the reply's last byte, accepted replies");
    for (const auto &[station, s] : stations) {
        // Without buckets the station has no histogram at all, not one full of zeros.
        if (station == 0 || s.lastByteBuckets.empty())
            continue;
        // Both carry over from one bound to the next, so each record bucket is added once. With
        // written bounds at indexes 3 and 13, the first sample sums buckets 0 to 3 and the second
        // adds 4 to 13. This relies on both lists of bounds ascending; the tiny factor keeps
        // rounding from pushing a bucket past its equal bound.
        std::uint64_t below = 0;
        std::size_t next = 0;
        for (double bound : bounds) {
            // Cumulative: every record bucket whose bound is not above this one.
            while (next < recordBounds.size() && recordBounds[next] / 1000.0 <= bound * (1 + 1e-12))
                below += s.lastByteBuckets[next++];
            w.sample("envpanel_response_seconds_bucket", station, std::to_string(below),
                     ",le=\"" + number(bound) + '"');
        }
        // Summed afresh over the whole vector, since below stops at the last written bound. Slower
        // replies thus appear in the +Inf bucket, which must equal the count.
        std::uint64_t all = 0;
        for (const std::uint64_t n : s.lastByteBuckets)
            all += n;
        w.sample("envpanel_response_seconds_bucket", station, std::to_string(all), ",le=\"+Inf\"");
        w.sample("envpanel_response_seconds_sum", station, number(s.lastByteSumMs / 1000.0));
        w.sample("envpanel_response_seconds_count", station, std::to_string(all));
    }
    return w.take();
}

} // namespace envpanel
