/*
 * Takes a port value for a device path when it contains a slash.
 */
#include "cli/DevicePath.h"

namespace envpanel {

bool isDevicePath(const QString &value)
{
    return value.contains(QLatin1Char('/'));
}

} // namespace envpanel
