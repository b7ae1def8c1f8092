#include "stopsignals/StopSignals.h"

namespace envpanel {

// Windows ends a window program by closing its windows, which Qt takes as the
// window's own close: there is nothing else to watch.
StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
}

StopSignals::~StopSignals() = default;

void StopSignals::onPipeReadable()
{
}

} // namespace envpanel
