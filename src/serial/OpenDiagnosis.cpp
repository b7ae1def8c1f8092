/*
 * Builds the record that explains a failed open: a kind for callers to branch on and a text ready
 * to show. diagnoseOpenFailure() settles a missing device and unclassified errors itself and hands
 * a refusal to the platform's diagnoseRefusedOpen(), which can come back through inUseFailure().
 */
#include "serial/OpenDiagnosis.h"
#include "serial/OpenDiagnosisPlatform.h"

#include <QCoreApplication>

namespace envpanel {

QString serialControlText(const char *text)
{
    return QCoreApplication::translate("envpanel::SerialControl", text);
}

OpenDiagnosis diagnoseOpenFailure(const QString &device, OpenRefusal refusal, const QString &reason)
{
    OpenDiagnosis failure;
    failure.device = device;
    failure.reason = reason;
    switch (refusal) {
    case OpenRefusal::NotFound:
        failure.kind = OpenFailure::NoDevice;
        failure.text = serialControlText("%1 does not exist").arg(device);
        return failure;
    case OpenRefusal::Refused:
        return diagnoseRefusedOpen(device, reason);
    case OpenRefusal::Other:
        break;
    }
    failure.kind = OpenFailure::Other;
    // Both values go in with one arg() call, so a "%1" inside the reason stays as it is.
    failure.text = serialControlText("Cannot open %1: %2").arg(device, reason);
    return failure;
}

OpenDiagnosis inUseFailure(const QString &device)
{
    // The reason is left empty here; a caller that has the system's words adds them to the result.
    OpenDiagnosis failure;
    failure.kind = OpenFailure::InUse;
    failure.device = device;
    failure.holder = holderOfPort(device);
    if (failure.holder.pid == 0)
        failure.text = serialControlText("%1 is in use by another program").arg(device);
    else
        failure.text = serialControlText("%1 is in use by another program: %2 (pid %3)")
                           .arg(device, failure.holder.name)
                           .arg(failure.holder.pid);
    return failure;
}

} // namespace envpanel
