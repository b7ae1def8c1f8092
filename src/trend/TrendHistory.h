#pragma once

#include "board/BoardTable.h"
#include "board/Reading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace envpanel {

// The accepted readings of a session, bounded in memory: every reading of the
// recent past as it came, and older ones folded into buckets that keep each
// quantity's minimum and maximum, so a spike stays in the picture however old.
// When the buckets grow past their limit, neighbours merge and the bucket
// width doubles, so the history stays bounded however long the program runs.
//
// Gaps: a reading marked afterGap (the poll before it went unanswered or its
// reply was refused) breaks the line before it; a reading without a register
// breaks that quantity's line, and so does a register with no sensor fitted.
// Readings with nothing missed between them are joined however far apart they
// are (single reads).
//
// The quantities are those of the board's table, up to maxQuantities of them.
class TrendHistory
{
public:
    // A bit each in the masks below.
    static constexpr std::size_t maxQuantities = 6;

    struct Limits {
        std::int64_t recentSpanMs = 60 * 60 * 1000; // full resolution for the last hour
        std::size_t recentMax = 80000;              // 72000 readings at 50 ms, and some
        std::int64_t bucketMs = 1000;
        std::size_t bucketMax = 100000; // a day and more of one-second buckets
    };

    // One reading as it came: the raw registers, bit k of present set for each
    // one with a sensor fitted.
    struct Sample {
        std::int64_t timeMs = 0;
        std::array<std::uint16_t, maxQuantities> registers{};
        std::uint8_t present = 0;
        std::uint8_t station = 0;
        bool afterGap = false;
    };

    // Older readings of one bucket: per quantity the least and greatest value in
    // the table's steps (hundredths of ℃ and %RH, whole LUX and PPM), bit k of present
    // set when some reading had register k, bit k of gap when the line of
    // quantity k breaks within the bucket.
    struct Bucket {
        std::int64_t startMs = 0;
        std::uint32_t samples = 0;
        std::uint8_t station = 0;
        std::uint8_t present = 0;
        std::uint8_t gap = 0;
        std::array<std::int32_t, maxQuantities> min{};
        std::array<std::int32_t, maxQuantities> max{};
    };

    struct Point {
        std::int64_t timeMs;
        double value;
    };
    using Run = std::vector<Point>;

    TrendHistory() = default;
    explicit TrendHistory(const Limits &limits) : m_limits(limits), m_bucketMs(limits.bucketMs) {}
    explicit TrendHistory(const BoardTable &table) : TrendHistory(table, Limits()) {}
    TrendHistory(const BoardTable &table, const Limits &limits);

    const BoardTable &table() const { return m_table; }
    std::size_t quantities() const { return m_quantities; }

    // Times must not go back; a time before the newest reading is taken as the newest.
    void append(std::int64_t timeMs, const Reading &reading, bool afterGap);
    void clear();

    bool empty() const { return m_recent.empty() && m_buckets.empty(); }
    std::int64_t oldestMs() const;
    std::int64_t newestMs() const;
    const std::deque<Sample> &recent() const { return m_recent; }
    const std::deque<Bucket> &buckets() const { return m_buckets; }
    std::int64_t bucketMs() const { return m_bucketMs; }

    // The line of one quantity over [fromMs, toMs] for a plot columns wide:
    // at most the least and the greatest value per column, split into runs at
    // the gaps. A run of one point is a reading with gaps on both sides.
    std::vector<Run> runs(std::size_t quantity, std::int64_t fromMs, std::int64_t toMs, int columns) const;

    // Steps of quantity k as the value a plot shows.
    double plotValue(std::size_t quantity, std::int32_t steps) const;

private:
    void fold(const Sample &sample);
    void mergeBuckets();

    BoardTable m_table = BoardTable::standard();
    std::size_t m_quantities = std::min(m_table.size(), maxQuantities);
    Limits m_limits;
    std::int64_t m_bucketMs = Limits{}.bucketMs;
    std::deque<Sample> m_recent;
    std::deque<Bucket> m_buckets;
};

} // namespace envpanel
