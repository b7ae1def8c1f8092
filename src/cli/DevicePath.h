#pragma once

#include <QString>

namespace envpanel {

// Whether --port names a device rather than COM n: a path on Linux
// ("/dev/ttyUSB0"); on Windows a device name in the system's form
// ("\\.\COM12", how Windows names COM ports above COM9).
bool isDevicePath(const QString &value);

} // namespace envpanel
