#include "serial/LineCounters.h"

#include <windows.h>

namespace envpanel {

// ClearCommError hands over the errors since its last call and clears them, so
// nothing is kept here. Wine answers it on a pseudo-terminal with "Inappropriate
// ioctl": such a line has no counters.
bool LineCounters::start(qintptr handle)
{
    DWORD errors = 0;
    m_available = ::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, nullptr) != 0;
    return m_available;
}

LineErrors LineCounters::read(qintptr handle)
{
    LineErrors errors;
    if (!m_available)
        return errors;
    DWORD flags = 0;
    m_available = ::ClearCommError(reinterpret_cast<HANDLE>(handle), &flags, nullptr) != 0;
    if (!m_available)
        return errors;
    errors.frame = flags & CE_FRAME;
    errors.parity = flags & CE_RXPARITY;
    errors.brk = flags & CE_BREAK;
    errors.overrun = flags & (CE_OVERRUN | CE_RXOVER);
    return errors;
}

} // namespace envpanel
