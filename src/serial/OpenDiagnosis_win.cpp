#include "serial/OpenDiagnosis.h"

#include <QCoreApplication>

namespace envpanel {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("envpanel::SerialControl", text);
}

} // namespace

OpenDiagnosis diagnoseOpenFailure(const QString &device, OpenRefusal refusal, const QString &reason)
{
    OpenDiagnosis failure;
    failure.device = device;
    failure.reason = reason;
    switch (refusal) {
    case OpenRefusal::NotFound:
        failure.kind = OpenFailure::NoDevice;
        failure.text = tr("%1 does not exist").arg(device);
        return failure;
    case OpenRefusal::Refused: {
        // A COM port opens once at a time: a refusal is the open of another
        // program, whose name Windows does not tell.
        OpenDiagnosis inUse = inUseFailure(device);
        inUse.reason = reason;
        return inUse;
    }
    case OpenRefusal::Other:
        break;
    }
    failure.kind = OpenFailure::Other;
    failure.text = tr("Cannot open %1: %2").arg(device, reason);
    return failure;
}

OpenDiagnosis inUseFailure(const QString &device)
{
    OpenDiagnosis failure;
    failure.kind = OpenFailure::InUse;
    failure.device = device;
    failure.text = tr("%1 is in use by another program").arg(device);
    return failure;
}

QString groupThatMayOpen(const QFileInfo &)
{
    return {};
}

} // namespace envpanel
