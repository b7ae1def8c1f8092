#pragma once

#include "serial/PortHolder.h"

#include <QFileInfo>
#include <QString>

namespace envpanel {

enum class OpenFailure { None, NoDevice, InUse, NoPermission, Other };

// Why a port did not open, for a message in the user's words.
struct OpenDiagnosis {
    OpenFailure kind = OpenFailure::None;
    // The device the opening tried.
    QString device;
    // NoPermission: the group whose members may open the device, empty when
    // only its owner may; and that owner.
    QString permittedGroup;
    QString owner;
    // Other: the operating system's reason.
    QString reason;
    // InUse: the process that holds the device, where the system can tell.
    PortHolder holder;
    // The whole of it in English, for logs and the command line.
    QString text;
};

// What the system said when the device would not open, in the few kinds the
// diagnosis tells apart.
enum class OpenRefusal { NotFound, Refused, Other };

// The diagnosis of a failed open, in the words of this platform's refusals: a
// refused device is one in use, or (where access can be checked) one the user
// may not open.
OpenDiagnosis diagnoseOpenFailure(const QString &device, OpenRefusal refusal, const QString &reason);
// A device that opened but whose lock another program holds.
OpenDiagnosis inUseFailure(const QString &device);
// NoPermission: the group whose members may open the device, empty when only
// its owner may.
QString groupThatMayOpen(const QFileInfo &device);

} // namespace envpanel
