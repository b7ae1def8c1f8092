#pragma once

#include <QString>

// Where COM n lives on this machine. On Linux, COM n (1 to 25) is the device that
// the link "comN" names in $ENVPANEL_COM_DIR, else in $XDG_CONFIG_HOME/envpanel/com
// (~/.config/envpanel/com); without such a link it is /dev/ttyS(n-1). On Windows it
// is COMn.
namespace envpanel::ComPortNames {

QString linkFolder();
QString deviceFor(int comNumber);
// The entry "comN" of the link folder that names COM n; empty when there is
// none and COM n is the system's own serial port.
QString linkFor(int comNumber);

} // namespace envpanel::ComPortNames
