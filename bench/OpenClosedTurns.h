#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

// A window closed and open in turns under a cyclic reading, the CPU time of
// each turn's cycles summed by state. Closed-open, then open-closed, so that a
// cost that drifts during the run weighs on both alike; the first cycles of a
// turn carry the window's painting in or out and count for neither.
class OpenClosedTurns
{
public:
    static constexpr int settleCycles = 20;

    struct Totals {
        std::int64_t cpuNs[2] = {0, 0}; // [closed, open]
        int cycles[2] = {0, 0};
        int counted[2] = {0, 0};        // what count() rose by, for each state
    };

    // only: every turn kept closed (false) or open (true), for a run under
    // callgrind that is compared with another. enter shows or hides the
    // window; count, when given, is read at a turn's start and end.
    OpenClosedTurns(int turns, int cyclesPerTurn, std::optional<bool> only, std::function<void(bool open)> enter,
                    std::function<int()> count = {});

    std::size_t turnCount() const { return m_phases.size(); }
    // Call once a cycle; true once the last turn has ended.
    bool cycle();
    bool finished() const { return m_phase == m_phases.size(); }
    Totals totals() const;

private:
    struct Phase {
        bool open;
        std::int64_t cpuNs = 0;
        int cycles = 0;
        int counted = 0;
    };
    std::vector<Phase> m_phases;
    int m_perTurn;
    std::function<void(bool)> m_enter;
    std::function<int()> m_count;
    std::size_t m_phase = 0;
    int m_tick = 0;
    std::int64_t m_cpuAt = 0;
    int m_countAt = 0;
};

} // namespace bench
