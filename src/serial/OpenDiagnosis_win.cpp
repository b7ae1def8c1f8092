#include "serial/OpenDiagnosis.h"
#include "serial/OpenDiagnosisPlatform.h"

namespace envpanel {

OpenDiagnosis diagnoseRefusedOpen(const QString &device, const QString &reason)
{
    // A COM port opens once at a time: a refusal is the open of another
    // program, whose name Windows does not tell.
    OpenDiagnosis inUse = inUseFailure(device);
    inUse.reason = reason;
    return inUse;
}

PortHolder holderOfPort(const QString &)
{
    return {};
}

QString groupThatMayOpen(const QFileInfo &)
{
    return {};
}

} // namespace envpanel
