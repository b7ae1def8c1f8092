/*
 * Keeps readings in two queues and turns one quantity of them into plot lines. append adds a
 * sample to the recent queue and hands those too old or too many to fold, which widens the newest
 * bucket or starts another; too many buckets set off mergeBuckets. runs passes the buckets and
 * then the samples through one set of column helpers. Both queues must stay in time order, because
 * runs finds its starting points by binary search.
 */
#include "trend/TrendHistory.h"

#include <algorithm>

namespace envpanel {

namespace {


// Rounds down for negative times too, where division alone rounds towards zero: for -1 and width
// 1000 the quotient 0 becomes -1 and the result -1000. Otherwise the bucket at 0 would also take
// -999 to -1.
std::int64_t floorTo(std::int64_t time, std::int64_t width)
{
    std::int64_t q = time / width;
    if (time % width < 0)
        --q;
    return q * width;
}

} // namespace

TrendHistory::TrendHistory(const BoardTable &table, const Limits &limits)
    : m_table(table), m_quantities(std::min(table.size(), maxQuantities)), m_limits(limits),
      m_bucketMs(limits.bucketMs)
{
}

double TrendHistory::plotValue(std::size_t quantity, std::int32_t steps) const
{
    return valueOfSteps(m_table[quantity], steps);
}

void TrendHistory::append(std::int64_t timeMs, const Reading &reading, bool afterGap)
{
    Sample sample;
    sample.timeMs = m_recent.empty() ? timeMs : std::max(timeMs, m_recent.back().timeMs);
    if (m_recent.empty() && !m_buckets.empty())
        sample.timeMs = std::max(sample.timeMs, m_buckets.back().startMs);
    sample.station = reading.station;
    sample.afterGap = afterGap;
    for (std::size_t k = 0; k < m_quantities && k < reading.registers.size(); ++k) {
        // A sensor that is not fitted gives no point.
        if (reading.registers[k] && steps(m_table[k], *reading.registers[k])) {
            sample.registers[k] = *reading.registers[k];
            sample.present |= std::uint8_t(1u << k);
        }
    }
    m_recent.push_back(sample);
    // The size limit must be at least 1 and the span not negative: then the sample just added
    // outlasts the loop, and front() has an element to look at.
    while (m_recent.size() > m_limits.recentMax
           || m_recent.front().timeMs < sample.timeMs - m_limits.recentSpanMs) {
        fold(m_recent.front());
        m_recent.pop_front();
    }
}

void TrendHistory::clear()
{
    m_recent.clear();
    m_buckets.clear();
    m_bucketMs = m_limits.bucketMs;
}

std::int64_t TrendHistory::oldestMs() const
{
    if (!m_buckets.empty())
        return m_buckets.front().startMs;
    return m_recent.empty() ? 0 : m_recent.front().timeMs;
}

std::int64_t TrendHistory::newestMs() const
{
    if (!m_recent.empty())
        return m_recent.back().timeMs;
    return m_buckets.empty() ? 0 : m_buckets.back().startMs + m_bucketMs - 1;
}

void TrendHistory::fold(const Sample &sample)
{
    const std::int64_t start = floorTo(sample.timeMs, m_bucketMs);
    if (m_buckets.empty() || m_buckets.back().startMs < start) {
        Bucket bucket;
        bucket.startMs = start;
        m_buckets.push_back(bucket);
    }
    Bucket &b = m_buckets.back();
    const std::uint8_t allQuantities = std::uint8_t((1u << m_quantities) - 1);
    std::uint8_t gap = sample.afterGap ? allQuantities : 0;
    for (std::size_t k = 0; k < m_quantities; ++k) {
        const std::uint8_t bit = std::uint8_t(1u << k);
        if (!(sample.present & bit)) {
            gap |= bit;
            continue;
        }
        // steps has a value here, because append sets the bit only when it gave one for this
        // register.
        const std::int32_t units = *steps(m_table[k], sample.registers[k]);
        if (!(b.present & bit)) {
            b.min[k] = b.max[k] = units;
        } else {
            b.min[k] = std::min(b.min[k], units);
            b.max[k] = std::max(b.max[k], units);
        }
        b.present |= bit;
    }
    // The first reading of a bucket joins the previous bucket unless it came after a gap.
    if (b.samples > 0 || sample.afterGap)
        b.gap |= gap;
    else
        b.gap |= gap & ~sample.present;
    ++b.samples;
    b.station = sample.station;
    if (m_buckets.size() > m_limits.bucketMax)
        mergeBuckets();
}

void TrendHistory::mergeBuckets()
{
    // Each old bucket fits whole into a new one: going from 1000 to 2000 ms, starts 0, 1000, 2000
    // and 5000 become 0, 0, 2000 and 4000, so four buckets become three. Where no two buckets
    // share a new start the count stays, and the next fold over the limit doubles the width again.
    m_bucketMs *= 2;
    std::deque<Bucket> merged;
    for (const Bucket &b : m_buckets) {
        const std::int64_t start = floorTo(b.startMs, m_bucketMs);
        if (merged.empty() || merged.back().startMs != start) {
            Bucket m = b;
            m.startMs = start;
            merged.push_back(m);
            continue;
        }
        Bucket &m = merged.back();
        for (std::size_t k = 0; k < m_quantities; ++k) {
            const std::uint8_t bit = std::uint8_t(1u << k);
            if (!(b.present & bit))
                continue;
            // Without the bit, m's minimum and maximum are unset zeros, so b's are copied and not
            // compared.
            if (!(m.present & bit)) {
                m.min[k] = b.min[k];
                m.max[k] = b.max[k];
            } else {
                m.min[k] = std::min(m.min[k], b.min[k]);
                m.max[k] = std::max(m.max[k], b.max[k]);
            }
        }
        // A quantity missing from one half breaks the line within the whole.
        m.gap |= b.gap | std::uint8_t(m.present ^ b.present);
        // Must follow the exclusive or above, which needs m's mask as it was before b.
        m.present |= b.present;
        m.samples += b.samples;
        m.station = b.station;
    }
    m_buckets.swap(merged);
}

std::vector<TrendHistory::Run> TrendHistory::runs(std::size_t quantity, std::int64_t fromMs,
                                                  std::int64_t toMs, int columns) const
{
    std::vector<Run> out;
    if (toMs <= fromMs || columns < 1 || quantity >= m_quantities)
        return out;
    const double width = double(toMs - fromMs) / columns;
    const std::uint8_t bit = std::uint8_t(1u << quantity);

    struct Column {
        bool open = false;
        int index = 0;
        std::int32_t min = 0, max = 0;
        std::int64_t minAt = 0, maxAt = 0;
    } column;
    Run run;

    // Emits the two extremes in the order they occurred, so that the line does not run backwards
    // within a column.
    const auto closeColumn = [&] {
        if (!column.open)
            return;
        column.open = false;
        const Point low{column.minAt, plotValue(quantity, column.min)};
        const Point high{column.maxAt, plotValue(quantity, column.max)};
        if (column.min == column.max) {
            run.push_back(low);
        } else if (column.minAt <= column.maxAt) {
            run.push_back(low);
            run.push_back(high);
        } else {
            run.push_back(high);
            run.push_back(low);
        }
    };
    // The open column belongs to the run before the break, so it is closed first.
    const auto closeRun = [&] {
        closeColumn();
        if (!run.empty())
            out.push_back(std::move(run));
        run.clear();
    };
    const auto add = [&](std::int64_t at, std::int32_t low, std::int32_t high) {
        // A time equal to toMs falls one past the end: over 0 to 1000 ms with 10 columns, 1000 /
        // 100 gives 10, clamped to 9.
        const int index = std::clamp(int(double(at - fromMs) / width), 0, columns - 1);
        if (column.open && column.index != index)
            closeColumn();
        if (!column.open) {
            column = Column{true, index, low, high, at, at};
            return;
        }
        if (low < column.min) {
            column.min = low;
            column.minAt = at;
        }
        if (high > column.max) {
            column.max = high;
            column.maxAt = at;
        }
    };

    // Finds the first bucket that ends after fromMs, so one that fromMs cuts through still counts.
    auto b = std::partition_point(m_buckets.begin(), m_buckets.end(),
                                  [&](const Bucket &x) { return x.startMs + m_bucketMs <= fromMs; });
    for (; b != m_buckets.end() && b->startMs <= toMs; ++b) {
        // The break goes before the bucket, wherever in it the gap fell; the bucket's own values
        // then start a new run.
        if (b->gap & bit)
            closeRun();
        if (!(b->present & bit)) {
            closeRun();
            continue;
        }
        // A bucket does not keep when its extremes came, so both stand at its middle: start 4000
        // and width 1000 give 4500.
        const std::int64_t at = std::clamp(b->startMs + m_bucketMs / 2, fromMs, toMs);
        add(at, b->min[quantity], b->max[quantity]);
    }
    // The run is still open here, so the line goes on from the last bucket into the first sample
    // unless a gap falls between.
    auto s = std::partition_point(m_recent.begin(), m_recent.end(),
                                  [&](const Sample &x) { return x.timeMs < fromMs; });
    for (; s != m_recent.end() && s->timeMs <= toMs; ++s) {
        if (s->afterGap || !(s->present & bit))
            closeRun();
        if (!(s->present & bit))
            continue;
        const std::int32_t units = *steps(m_table[quantity], s->registers[quantity]);
        add(s->timeMs, units, units);
    }
    closeRun();
    return out;
}

} // namespace envpanel
