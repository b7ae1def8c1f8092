#pragma once

#include "serial/OpenDiagnosis.h"

// What the diagnosis of a failed open leaves to each platform; the rest is in
// OpenDiagnosis.cpp.
namespace envpanel {

// A text of the serial control, translated in its context.
QString serialControlText(const char *text);
// A refused open: in use, or (where access can be checked) not permitted.
OpenDiagnosis diagnoseRefusedOpen(const QString &device, const QString &reason);
// The process that holds the device, where the system can tell.
PortHolder holderOfPort(const QString &device);

} // namespace envpanel
