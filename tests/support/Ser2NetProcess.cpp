/*
 * Puts a ser2net process in front of a serial device, configured by a file written into a
 * temporary folder. start() picks the port, writes the file, launches the program and then
 * connects to the port until a connection succeeds, the process ends or the time runs out. The
 * process output is only passed through; readiness is judged by the port alone.
 */
#include "support/Ser2NetProcess.h"
#include "support/SystemProgram.h"

#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

namespace envpanel {

namespace {

QString program()
{
    return systemProgram(QStringLiteral("ser2net"));
}

// Listening on port 0 lets the kernel choose a free number. The listener closes on return, which
// it must, so that ser2net can bind the port itself. 0 means failure.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

Ser2NetProcess::Ser2NetProcess()
{
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

Ser2NetProcess::~Ser2NetProcess()
{
    stop();
}

bool Ser2NetProcess::available()
{
    return !program().isEmpty();
}

QString Ser2NetProcess::address() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port);
}

bool Ser2NetProcess::start(const QString &device, int baud, int timeoutMs, quint16 port)
{
    const QString ser2net = program();
    if (ser2net.isEmpty()) {
        m_error = QStringLiteral("ser2net is not installed");
        return false;
    }
    // Each start gets a new folder; the assignment destroys the earlier QTemporaryDir, which
    // removes its files.
    m_dir = std::make_unique<QTemporaryDir>();
    m_port = port != 0 ? port : freePort();
    if (!m_dir->isValid() || m_port == 0) {
        m_error = QStringLiteral("no temporary folder or free port");
        return false;
    }
    // Raw bytes both ways; "local" ignores the modem lines a pseudo-terminal lacks.
    const QString config = QStringLiteral(
        "%YAML 1.1\n"
        "---\n"
        "connection: &board\n"
        "    accepter: tcp,127.0.0.1,%1\n"
        "    enable: on\n"
        "    options:\n"
        "      kickolduser: true\n"
        "      mdns: false\n"
        "    connector: serialdev,%2,%3n81,local\n").arg(m_port).arg(device).arg(baud);
    const QString configPath = m_dir->filePath(QStringLiteral("ser2net.yaml"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write %1").arg(configPath);
        return false;
    }
    // Closing flushes QFile's buffer, so the configuration is on disk before ser2net reads it.
    file.close();
    // In the foreground, without lock files or a pid file outside the folder.
    m_process.start(ser2net, {QStringLiteral("-n"), QStringLiteral("-u"),
                              QStringLiteral("-P"), m_dir->filePath(QStringLiteral("ser2net.pid")),
                              QStringLiteral("-c"), configPath});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start ser2net: %1").arg(m_process.errorString());
        return false;
    }
    // Ready once the port accepts; a probe connection is let go at once.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        // One attempt gets the time left, but at most a second: 8000 ms left gives 1000, 300 ms
        // left gives 300.
        if (probe.waitForConnected(int(qMin<qint64>(deadline.remainingTime(), 1000)))) {
            probe.disconnectFromHost();
            if (probe.state() != QAbstractSocket::UnconnectedState)
                probe.waitForDisconnected(1000);
            return true;
        }
        // A process that has already ended fails the start at once instead of using up the whole
        // timeout.
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            m_error = QStringLiteral("ser2net does not accept on port %1").arg(m_port);
            stop();
            return false;
        }
        // A refused connection returns at once: wait on the process instead of spinning.
        m_process.waitForFinished(20);
    }
}

void Ser2NetProcess::stop()
{
    stopChild(m_process);
}

} // namespace envpanel
