#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace envpanel {

// Debian's ser2net as a gateway in front of a serial device: it serves the
// device raw (no telnet, no banner) on 127.0.0.1 at a free port, from a config
// in a temporary folder. start() returns once the port accepts; the destructor
// stops it.
class Ser2NetProcess
{
public:
    Ser2NetProcess();
    ~Ser2NetProcess();
    Ser2NetProcess(const Ser2NetProcess &) = delete;
    Ser2NetProcess &operator=(const Ser2NetProcess &) = delete;

    static bool available();

    // port 0: a free one; else that one (a gateway switched on again).
    bool start(const QString &device, int baud = 9600, int timeoutMs = 10000, quint16 port = 0);
    void stop();

    quint16 port() const { return m_port; }
    // "tcp://127.0.0.1:PORT"
    QString address() const;
    QString errorString() const { return m_error; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace envpanel
