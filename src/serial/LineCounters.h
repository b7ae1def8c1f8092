#pragma once

#include <QtGlobal>

#include <array>

namespace envpanel {

// Line errors seen since the last look.
struct LineErrors {
    bool frame = false;
    bool parity = false;
    bool brk = false;
    bool overrun = false; // the UART's or the driver's buffer
};

// The UART's error counters of an open port; a pseudo-terminal has none.
class LineCounters
{
public:
    // Takes the counters' present state; false where the line has none.
    bool start(qintptr handle);
    // The errors since start() or the last call.
    LineErrors read(qintptr handle);
    bool available() const { return m_available; }

private:
    bool m_available = false;
    // The driver's counts as last read, where it counts.
    std::array<long long, 5> m_last{};
};

} // namespace envpanel
