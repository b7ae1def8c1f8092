#pragma once

#include <QString>

namespace envpanel {

// The process that holds a serial device, where the system can tell: the one
// with an exclusive flock on it (/proc/locks), else the one Qt's lock file
// names, else another process with the device open.
struct PortHolder {
    qint64 pid = 0; // 0: nobody could be named
    QString name;   // the program's name, e.g. "envpanel-cli"
};

PortHolder findPortHolder(const QString &device);

} // namespace envpanel
