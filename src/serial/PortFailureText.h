#pragma once

#include "serial/OpenDiagnosis.h"

#include <QString>

namespace envpanel {

// Why COM n did not open, in the words the window's message gives under its
// first line; settings are the port's, which an open that failed for no reason
// of the device's could not set.
QString portFailureText(int comPort, const QString &settings, const OpenDiagnosis &failure);

} // namespace envpanel
