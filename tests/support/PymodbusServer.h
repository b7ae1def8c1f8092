#pragma once

#include <QProcess>
#include <QString>

namespace envpanel {

// A standard Modbus TCP server (pymodbus, Debian's python3-pymodbus) as a
// gateway would be one: unit 1 holds the board's four readings from register
// 0 on, 0929 11D7 0064 01C2 unless told. It listens on 127.0.0.1; start()
// returns once it does; the destructor stops it.
class PymodbusServer
{
public:
    PymodbusServer();
    ~PymodbusServer();
    PymodbusServer(const PymodbusServer &) = delete;
    PymodbusServer &operator=(const PymodbusServer &) = delete;

    // Whether Debian's python with pymodbus is there to run it.
    static bool available();
    // port 0: a free one; else that one (a gateway switched on again).
    bool start(quint16 port = 0, int timeoutMs = 10000);
    void stop();

    quint16 port() const { return m_port; }
    // "modbus-tcp://127.0.0.1:PORT"
    QString address() const;
    QString errorString() const { return m_error; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace envpanel
