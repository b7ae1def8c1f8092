#pragma once

#include <QString>

namespace envpanel {

// The peer programs the tests start, found as a normal user finds them: on the
// PATH, else in the system folders a user's PATH leaves out (mosquitto and
// ser2net are daemons in /usr/sbin). Empty when not installed.
QString systemProgram(const QString &name);

} // namespace envpanel
