/*
 * Steps through a list of open and closed phases, one cycle() call at a time, and measures CPU
 * time and a caller's counter over the later part of each phase. The constructor enters the first
 * phase, cycle() closes one and enters the next, and totals() sums the finished ones by state.
 */
#include "OpenClosedTurns.h"

#include "Stats.h"

namespace bench {

OpenClosedTurns::OpenClosedTurns(int turns, int cyclesPerTurn, std::optional<bool> only,
                                 std::function<void(bool)> enter, std::function<int()> count)
    : m_perTurn(cyclesPerTurn), m_enter(std::move(enter)), m_count(std::move(count))
{
    // Two turns give closed, open, open, closed, so turnCount() is twice turns.
    for (int t = 0; t < turns; ++t) {
        m_phases.push_back({only.value_or(t % 2 == 1)});
        m_phases.push_back({only.value_or(t % 2 == 0)});
    }
    if (!m_phases.empty())
        m_enter(m_phases.front().open);
}

bool OpenClosedTurns::cycle()
{
    if (finished())
        return true;
    ++m_tick;
    // With 120 cycles a turn, the marks are taken at cycle 20 and 100 cycles count. cyclesPerTurn
    // must exceed settleCycles, or the turn's end is not reached.
    if (m_tick == settleCycles) {
        m_cpuAt = cpuNs();
        m_countAt = m_count ? m_count() : 0;
    } else if (m_tick == m_perTurn) {
        Phase &p = m_phases[m_phase];
        p.cpuNs = cpuNs() - m_cpuAt;
        p.cycles = m_perTurn - settleCycles;
        p.counted = (m_count ? m_count() : 0) - m_countAt;
        m_tick = 0;
        if (++m_phase == m_phases.size())
            return true;
        m_enter(m_phases[m_phase].open);
    }
    return false;
}

OpenClosedTurns::Totals OpenClosedTurns::totals() const
{
    Totals t;
    for (const Phase &p : m_phases) {
        // The bool serves as index: closed is 0, open is 1.
        t.cpuNs[p.open] += p.cpuNs;
        t.cycles[p.open] += p.cycles;
        t.counted[p.open] += p.counted;
    }
    return t;
}

} // namespace bench
