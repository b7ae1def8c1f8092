/*
 * Turns the driver's running error totals into flags: start() stores a baseline, and read()
 * compares fresh totals with it, then makes them the new baseline. A failed ioctl ends the
 * counting until start() succeeds again.
 */
#include "serial/LineCounters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace envpanel {

namespace {

bool counts(qintptr handle, std::array<long long, 5> *out)
{
    serial_icounter_struct c{};
    if (::ioctl(int(handle), TIOCGICOUNT, &c) != 0)
        return false;
    *out = {c.frame, c.parity, c.brk, c.overrun, c.buf_overrun};
    return true;
}

} // namespace

bool LineCounters::start(qintptr handle)
{
    m_available = counts(handle, &m_last);
    return m_available;
}

LineErrors LineCounters::read(qintptr handle)
{
    LineErrors errors;
    if (!m_available)
        return errors;
    std::array<long long, 5> now{};
    m_available = counts(handle, &now);
    if (!m_available)
        return errors;
    // The driver only counts up; any change since the last batch is a new error.
    errors.frame = now[0] != m_last[0];
    errors.parity = now[1] != m_last[1];
    errors.brk = now[2] != m_last[2];
    // Either buffer's count is enough: going from 3 and 0 to 3 and 1 reports an overrun.
    errors.overrun = now[3] != m_last[3] || now[4] != m_last[4];
    m_last = now;
    return errors;
}

} // namespace envpanel
