/*
 * Runs a pymodbus server script as a child process and learns from its first output line which
 * port it listens on. start() waits for the process, then for that line, and stops the child if
 * the line is anything but a valid "ready PORT". m_port is set only after that, so port() and
 * address() are of use once start() has returned true.
 */
#include "support/PymodbusServer.h"

#include "support/ChildProcess.h"

#include <QFileInfo>

namespace envpanel {

namespace {

const QString python = QStringLiteral(ENVPANEL_DEBIAN_PYTHON);
const QString script = QStringLiteral(ENVPANEL_PYMODBUS_SERVER);

} // namespace

PymodbusServer::PymodbusServer()
{
    // Standard output is not forwarded, because firstLine() has to read the ready line from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PymodbusServer::~PymodbusServer()
{
    stop();
}

bool PymodbusServer::available()
{
    if (!QFileInfo(python).isExecutable())
        return false;
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pymodbus.server")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

QString PymodbusServer::address() const
{
    return QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(m_port);
}

bool PymodbusServer::start(quint16 port, int timeoutMs)
{
    m_process.start(python, {script, QStringLiteral("--port"), QString::number(port)});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(python, m_process.errorString());
        return false;
    }
    // "ready PORT"
    const std::optional<QByteArray> line = firstLine(m_process, timeoutMs);
    const QList<QByteArray> words = line ? line->split(' ') : QList<QByteArray>();
    bool number = false;
    // "ready 5020" gives 5020; "ready 0", "ready 70000", "ready x" or a line without exactly two
    // words is refused below.
    const uint listening = words.size() == 2 && words[0] == "ready" ? words[1].toUInt(&number) : 0;
    if (!number || listening == 0 || listening > 65535) {
        m_error = line ? QStringLiteral("board_server.py said: %1").arg(QString::fromLocal8Bit(*line))
                       : QStringLiteral("board_server.py did not say it was ready");
        stop();
        return false;
    }
    m_port = quint16(listening);
    return true;
}

void PymodbusServer::stop()
{
    stopChild(m_process);
}

} // namespace envpanel
