#include "serial/OpenDiagnosis.h"
#include "serial/OpenDiagnosisPlatform.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace envpanel {

OpenDiagnosis diagnoseRefusedOpen(const QString &device, const QString &reason)
{
    // A busy device, a taken lock and a refused open are reported alike; the
    // access check tells the user which one to fix.
    const QByteArray native = QFile::encodeName(device);
    if (::access(native.constData(), R_OK | W_OK) == 0) {
        OpenDiagnosis inUse = inUseFailure(device);
        inUse.reason = reason;
        return inUse;
    }
    OpenDiagnosis failure;
    failure.device = device;
    failure.reason = reason;
    failure.kind = OpenFailure::NoPermission;
    failure.permittedGroup = groupThatMayOpen(QFileInfo(device));
    failure.owner = QFileInfo(device).owner();
    if (failure.permittedGroup.isEmpty())
        failure.text = serialControlText("Permission denied: only %1 may open %2").arg(failure.owner, device);
    else
        failure.text = serialControlText("Permission denied: you may not open %1; join the %2 group").arg(device, failure.permittedGroup);
    return failure;
}

PortHolder holderOfPort(const QString &device)
{
    return findPortHolder(device);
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
