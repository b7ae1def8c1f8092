/*
 * Takes a port value for a device name when something follows the four-character prefix.
 */
#include "cli/DevicePath.h"

namespace envpanel {

bool isDevicePath(const QString &value)
{
    return value.startsWith(QLatin1String("\\\\.\\")) && value.size() > 4;
}

} // namespace envpanel
