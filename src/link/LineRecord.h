#pragma once

#include "board/Outcome.h"
#include "link/Exchange.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace envpanel {

// The record of the line, per station: what became of every request, and how
// long the board took to answer. Plain data; the master keeps one and the views
// read copies of it.
class LineRecord
{
public:
    // Fixed logarithmic buckets of response time: upper bounds 10^(k/40) ms
    // from 0.5 ms (k = -12) to 10 s (k = 160), forty a factor of ten, so that a
    // bound is at most 6 % above any time in its bucket; and one more bucket
    // above the last for everything longer. A time falls in the first bucket
    // whose bound is not below it.
    static const std::vector<double> &bucketBoundsMs();
    static int bucketCount() { return int(bucketBoundsMs().size()) + 1; }
    static int bucketOf(double ms);

    struct Station {
        std::uint64_t requests = 0;
        std::array<std::uint64_t, outcomeKinds> outcomes{};
        std::map<int, std::uint64_t> exceptions; // by code
        std::uint64_t late = 0;
        // Late replies: how long after their request's last byte, beyond
        // their own wire time (as a time-out counts), per bucket.
        std::vector<std::uint64_t> lateBuckets;
        double lateMinMs = 0;
        double lateMaxMs = 0;
        std::uint64_t strayBytes = 0;
        // Accepted replies: from the request's last byte on the wire to the
        // reply's first byte, and to its last byte; counts per bucket.
        std::vector<std::uint64_t> firstByteBuckets;
        std::vector<std::uint64_t> lastByteBuckets;
        double firstByteMinMs = 0;
        double firstByteMaxMs = 0;
        double lastByteSumMs = 0;
        double lastByteMinMs = 0;
        double lastByteMaxMs = 0;
        // The wire time of the request and of its reply at the line's rate, as
        // of the last accepted reply.
        double requestWireMs = 0;
        double replyWireMs = 0;
        double silentIntervalMs = 0;
        // The last reply refused, and why.
        std::vector<std::uint8_t> lastRefused;
        std::optional<Outcome> lastRefusedWhy;
    };

    // One request ended, as the master tells it: its outcome, and for a reply
    // its times and the line's wire times at baud. received: the bytes its last
    // try took in, of which those beyond the reply were stray.
    void addEnding(const Exchange &ending, int baud, std::size_t received);
    // One request ended; times in ms, only for Accepted.
    void add(int station, Outcome outcome, int exceptionCode = 0,
             double firstByteMs = 0, double lastByteMs = 0);
    // A reply came after its request had ended, answerMs past its wire time.
    void addLate(int station, double answerMs);
    // Rounds the station could not be asked (its gateway was away), counted as
    // that many silent requests.
    void addSilentRounds(int station, std::uint64_t rounds);
    void addStrayBytes(int station, std::uint64_t bytes); // station 0: nobody's
    void setWireTimes(int station, double requestMs, double replyMs, double silentMs);
    void setLastRefused(int station, std::vector<std::uint8_t> bytes, Outcome why);
    void clear();
    // What the reply window allows beyond the wire times, in force now; kept
    // by clear().
    void setAllowanceMs(int ms) { m_allowanceMs = ms; }
    int allowanceMs() const { return m_allowanceMs; }

    const std::map<int, Station> &stations() const { return m_stations; }
    // All stations together.
    Station total() const;

    // The quantile q (0..1) of the reply's last byte, read off the buckets as
    // Prometheus' histogram_quantile does: the rank q * n falls in a bucket,
    // and the time is taken on a straight line from the bucket's lower bound
    // (0 for the first) to its upper one (the longest time seen for the bucket
    // above 10 s) by where the rank lies among the bucket's counts. Kept within
    // the shortest and the longest time seen, so that one time repeated reads
    // as itself. nullopt with no replies.
    static std::optional<double> quantileMs(const Station &station, double q);
    // The same over the late replies.
    static std::optional<double> lateQuantileMs(const Station &station, double q);
    // The same over any counts per bucket, with the shortest and longest time they hold.
    static std::optional<double> quantileMs(const std::vector<std::uint64_t> &buckets, double minMs,
                                            double maxMs, double q);

private:
    Station &station(int station);

    std::map<int, Station> m_stations;
    // Whose wire times and refused reply came last, for total().
    int m_lastWireStation = -1;
    int m_lastRefusedStation = -1;
    int m_allowanceMs = 0;
};

} // namespace envpanel
