#include "serial/OpenDiagnosis.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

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
        // A busy device, a taken lock and a refused open are reported alike; the
        // access check tells the user which one to fix.
        const QByteArray native = QFile::encodeName(device);
        if (::access(native.constData(), R_OK | W_OK) == 0) {
            OpenDiagnosis inUse = inUseFailure(device);
            inUse.reason = reason;
            return inUse;
        }
        failure.kind = OpenFailure::NoPermission;
        failure.permittedGroup = groupThatMayOpen(QFileInfo(device));
        failure.owner = QFileInfo(device).owner();
        if (failure.permittedGroup.isEmpty())
            failure.text = tr("Permission denied: only %1 may open %2").arg(failure.owner, device);
        else
            failure.text = tr("Permission denied: you may not open %1; join the %2 group").arg(device, failure.permittedGroup);
        return failure;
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
    failure.holder = findPortHolder(device);
    if (failure.holder.pid == 0)
        failure.text = tr("%1 is in use by another program").arg(device);
    else
        failure.text = tr("%1 is in use by another program: %2 (pid %3)").arg(device, failure.holder.name).arg(failure.holder.pid);
    return failure;
}

QString groupThatMayOpen(const QFileInfo &device)
{
    // Joining a group helps only where the group may read and write; a device
    // such as root:root 0600 is its owner's alone.
    const QFile::Permissions both = QFile::ReadGroup | QFile::WriteGroup;
    if ((device.permissions() & both) != both)
        return {};
    return device.group();
}

} // namespace envpanel
