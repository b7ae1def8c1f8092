/*
 * Files what became of each request under its station number and turns response times into bucket
 * counts, from which quantiles are read later. addEnding() sorts a finished exchange by outcome
 * and passes its parts to the smaller setters and to add(); late replies, stray bytes and silent
 * rounds have calls of their own. All of these reach their entry through station(), which creates
 * it with its buckets ready. total() folds the map into a fresh Station, and two remembered
 * station numbers tell it whose wire times and refused reply are the latest.
 */
#include "link/LineRecord.h"

#include "link/WireTime.h"

#include <algorithm>
#include <cmath>

namespace envpanel {

namespace {

constexpr int stepsPerDecade = 40;
constexpr int firstStep = -12; // 10^(-12/40) ms = 0.50 ms
constexpr int lastStep = 160;  // 10^(160/40) ms = 10 s

// Adds bucket by bucket, growing the target first when it is shorter, so that no count of the
// source is lost.
void addInto(std::vector<std::uint64_t> &into, const std::vector<std::uint64_t> &from)
{
    if (into.size() < from.size())
        into.resize(from.size(), 0);
    for (std::size_t i = 0; i < from.size(); ++i)
        into[i] += from[i];
}

} // namespace

// Built once, at the first call, and shared from then on: 173 ascending bounds (k = -12 to 160),
// hence 174 buckets. The ascending order is what lets bucketOf() search by halves.
const std::vector<double> &LineRecord::bucketBoundsMs()
{
    static const std::vector<double> bounds = [] {
        std::vector<double> b;
        for (int k = firstStep; k <= lastStep; ++k)
            b.push_back(std::pow(10.0, double(k) / stepsPerDecade));
        return b;
    }();
    return bounds;
}

// Exactly 1 ms equals the bound for k = 0 and lands in bucket 12; 20000 ms is above the last bound
// and gives 173, the extra bucket. Zero or a negative time falls in bucket 0.
int LineRecord::bucketOf(double ms)
{
    const auto &bounds = bucketBoundsMs();
    return int(std::lower_bound(bounds.begin(), bounds.end(), ms) - bounds.begin());
}

// Creates the entry at first use. The buckets are sized here because callers index them with
// bucketOf() unchecked.
LineRecord::Station &LineRecord::station(int station)
{
    Station &s = m_stations[station];
    if (s.firstByteBuckets.empty()) {
        s.firstByteBuckets.assign(bucketCount(), 0);
        s.lastByteBuckets.assign(bucketCount(), 0);
        s.lateBuckets.assign(bucketCount(), 0);
    }
    return s;
}

void LineRecord::add(int stationNumber, Outcome outcome, int exceptionCode,
                     double firstByteMs, double lastByteMs)
{
    Station &s = station(stationNumber);
    ++s.requests;
    ++s.outcomes[std::size_t(outcome)];
    if (outcome == Outcome::Exception)
        ++s.exceptions[exceptionCode];
    // The times of other outcomes are only default zeros; counted, they would fill the lowest
    // bucket and pull the minimum to 0.
    if (outcome != Outcome::Accepted)
        return;
    // The count was raised above, so 1 means this is the first accepted reply. It sets the minimum
    // outright, since the initial 0 would win every std::min; a maximum can start from 0.
    const bool first = s.outcomes[std::size_t(Outcome::Accepted)] == 1;
    s.firstByteMinMs = first ? firstByteMs : std::min(s.firstByteMinMs, firstByteMs);
    s.lastByteMinMs = first ? lastByteMs : std::min(s.lastByteMinMs, lastByteMs);
    ++s.firstByteBuckets[bucketOf(firstByteMs)];
    ++s.lastByteBuckets[bucketOf(lastByteMs)];
    s.firstByteMaxMs = std::max(s.firstByteMaxMs, firstByteMs);
    s.lastByteMaxMs = std::max(s.lastByteMaxMs, lastByteMs);
    s.lastByteSumMs += lastByteMs;
}

// Raises requests and the silent count together, so that the outcomes still sum to requests.
void LineRecord::addSilentRounds(int stationNumber, std::uint64_t rounds)
{
    Station &s = station(stationNumber);
    s.requests += rounds;
    s.outcomes[std::size_t(Outcome::Silent)] += rounds;
}

// Needs a request frame with at least one byte and a baud above zero, by which the wire times
// divide. A reply is filed under the station that was asked, even when another station's number is
// in it.
void LineRecord::addEnding(const Exchange &ending, int baud, std::size_t received)
{
    const int number = ending.request.frame[0];
    const auto ms = [](std::int64_t fromUs, std::int64_t toUs) { return double(toUs - fromUs) / 1000.0; };
    switch (ending.outcome) {
    case Outcome::Accepted:
        // The request's wire time is measured, from writtenUs to sentUs, while the reply's is
        // computed from its length: 8 bytes at 9600 baud give 8333 us, or 8.333 ms.
        setWireTimes(number, ms(ending.writtenUs, ending.sentUs),
                     double(wireTimeUs(int(ending.replyFrame.size()), baud)) / 1000.0,
                     double(frameGapUs(baud)) / 1000.0);
        // Noise before the reply, or bytes glued after it.
        if (received > ending.replyFrame.size())
            addStrayBytes(number, received - ending.replyFrame.size());
        add(number, Outcome::Accepted, 0, ms(ending.sentUs, ending.firstByteUs), ms(ending.sentUs, ending.lastByteUs));
        return;
    case Outcome::Exception:
        setLastRefused(number, ending.replyFrame, Outcome::Exception);
        add(number, Outcome::Exception, ending.exceptionCode);
        return;
    case Outcome::Silent:
    case Outcome::PortLost:
        add(number, ending.outcome);
        return;
    // The replies that failed a check. With an empty replyFrame the previously refused bytes are
    // kept, not overwritten by nothing.
    default:
        if (!ending.replyFrame.empty())
            setLastRefused(number, ending.replyFrame, ending.outcome);
        add(number, ending.outcome);
        return;
    }
}

// Leaves requests and outcomes alone: a late reply is counted beside them, not as another ending.
// The count goes up before the test, so 1 marks the first one, which sets the minimum.
void LineRecord::addLate(int stationNumber, double answerMs)
{
    Station &s = station(stationNumber);
    ++s.late;
    s.lateMinMs = s.late == 1 ? answerMs : std::min(s.lateMinMs, answerMs);
    s.lateMaxMs = std::max(s.lateMaxMs, answerMs);
    ++s.lateBuckets[bucketOf(answerMs)];
}

void LineRecord::addStrayBytes(int stationNumber, std::uint64_t bytes)
{
    station(stationNumber).strayBytes += bytes;
}

void LineRecord::setWireTimes(int stationNumber, double requestMs, double replyMs, double silentMs)
{
    Station &s = station(stationNumber);
    s.requestWireMs = requestMs;
    s.replyWireMs = replyMs;
    s.silentIntervalMs = silentMs;
    m_lastWireStation = stationNumber;
}

void LineRecord::setLastRefused(int stationNumber, std::vector<std::uint8_t> bytes, Outcome why)
{
    Station &s = station(stationNumber);
    s.lastRefused = std::move(bytes);
    s.lastRefusedWhy = why;
    m_lastRefusedStation = stationNumber;
}

// With the stations gone, -1 stands for no station, so total() leaves wire times and refused reply
// at their defaults until new ones are set.
void LineRecord::clear()
{
    m_stations.clear();
    m_lastWireStation = -1;
    m_lastRefusedStation = -1;
}

LineRecord::Station LineRecord::total() const
{
    Station t;
    t.firstByteBuckets.assign(bucketCount(), 0);
    t.lastByteBuckets.assign(bucketCount(), 0);
    t.lateBuckets.assign(bucketCount(), 0);
    for (const auto &[number, s] : m_stations) {
        // Must run before t.late is added to below: t.late == 0 is how the first station with late
        // replies is known. Stations without any are skipped, as their minimum is a meaningless 0.
        if (s.late > 0) {
            t.lateMinMs = t.late == 0 ? s.lateMinMs : std::min(t.lateMinMs, s.lateMinMs);
            t.lateMaxMs = std::max(t.lateMaxMs, s.lateMaxMs);
        }
        addInto(t.lateBuckets, s.lateBuckets);
        t.requests += s.requests;
        for (int i = 0; i < outcomeKinds; ++i)
            t.outcomes[i] += s.outcomes[i];
        for (const auto &[code, count] : s.exceptions)
            t.exceptions[code] += count;
        t.late += s.late;
        t.strayBytes += s.strayBytes;
        if (s.outcomes[std::size_t(Outcome::Accepted)] > 0) {
            // t already includes s here, so the two counts are equal only if no earlier station
            // had an accepted reply. With counts 0, 5 and 3, the second station gives 5 == 5 and
            // sets the minimum; the third gives 8 against 3 and is compared.
            const bool first = t.outcomes[std::size_t(Outcome::Accepted)] == s.outcomes[std::size_t(Outcome::Accepted)];
            t.firstByteMinMs = first ? s.firstByteMinMs : std::min(t.firstByteMinMs, s.firstByteMinMs);
            t.lastByteMinMs = first ? s.lastByteMinMs : std::min(t.lastByteMinMs, s.lastByteMinMs);
        }
        addInto(t.firstByteBuckets, s.firstByteBuckets);
        addInto(t.lastByteBuckets, s.lastByteBuckets);
        t.firstByteMaxMs = std::max(t.firstByteMaxMs, s.firstByteMaxMs);
        t.lastByteMaxMs = std::max(t.lastByteMaxMs, s.lastByteMaxMs);
        t.lastByteSumMs += s.lastByteSumMs;
    }
    if (auto it = m_stations.find(m_lastWireStation); it != m_stations.end()) {
        t.requestWireMs = it->second.requestWireMs;
        t.replyWireMs = it->second.replyWireMs;
        t.silentIntervalMs = it->second.silentIntervalMs;
    }
    if (auto it = m_stations.find(m_lastRefusedStation); it != m_stations.end()) {
        t.lastRefused = it->second.lastRefused;
        t.lastRefusedWhy = it->second.lastRefusedWhy;
    }
    return t;
}

// Example: one reply in bucket 12 and three in bucket 13, q = 0.5. The rank is 2; bucket 12
// reaches only 1 and is passed. Bucket 13 runs from 1.0 to about 1.059 ms, and the rank lies one
// third into its counts, which gives about 1.02 ms.
std::optional<double> LineRecord::quantileMs(const std::vector<std::uint64_t> &buckets, double minMs,
                                             double maxMs, double q)
{
    std::uint64_t n = 0;
    for (std::uint64_t count : buckets)
        n += count;
    if (n == 0)
        return std::nullopt;
    const double rank = std::clamp(q, 0.0, 1.0) * double(n);
    const auto &bounds = bucketBoundsMs();
    std::uint64_t below = 0;
    double ms = maxMs;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        // Empty buckets are passed even at rank 0, which also keeps the division below from
        // dividing by zero.
        if (buckets[i] == 0 || double(below + buckets[i]) < rank) {
            below += buckets[i];
            continue;
        }
        const double lower = i == 0 ? 0.0 : bounds[i - 1];
        // The extra bucket has no bound of its own, so the longest time closes it, but never below
        // its lower bound.
        const double upper = i < bounds.size() ? bounds[i] : std::max(maxMs, lower);
        ms = lower + (upper - lower) * (rank - double(below)) / double(buckets[i]);
        break;
    }
    // std::clamp needs its lower limit not above its upper one, hence the inner max.
    return std::clamp(ms, minMs, std::max(minMs, maxMs));
}

std::optional<double> LineRecord::lateQuantileMs(const Station &station, double q)
{
    return quantileMs(station.lateBuckets, station.lateMinMs, station.lateMaxMs, q);
}

std::optional<double> LineRecord::quantileMs(const Station &station, double q)
{
    return quantileMs(station.lastByteBuckets, station.lastByteMinMs, station.lastByteMaxMs, q);
}

} // namespace envpanel
