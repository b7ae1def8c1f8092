#pragma once

#include "support/PtyBridge.h"

#include <QProcess>
#include <QString>

namespace envpanel {

// A standard Modbus RTU slave (pymodbus, Debian's python3-pymodbus) as a child
// process behind a pseudo-terminal bridge: the code under test opens
// devicePath(). It answers an address write with the standard echo; one that
// moves takes the address written, one that does not stays where it is. The
// destructor stops it.
class PymodbusSlave
{
public:
    PymodbusSlave();
    ~PymodbusSlave();
    PymodbusSlave(const PymodbusSlave &) = delete;
    PymodbusSlave &operator=(const PymodbusSlave &) = delete;

    // Whether Debian's python with pymodbus is there to run it.
    static bool available();
    bool start(int unit, bool moves, int timeoutMs = 10000);
    void stop();

    QString devicePath() const { return m_bridge.devicePath(); }
    QString errorString() const { return m_error; }

private:
    PtyBridge m_bridge;
    QProcess m_process;
    QString m_error;
};

} // namespace envpanel
