/*
 * Runs a pymodbus slave script as a child process on the peer end of a PtyBridge and leaves the
 * device end to the code under test. start() needs a valid bridge and succeeds only if the child's
 * first line is "ready". The bridge belongs to the object, not to the child, so devicePath() stays
 * the same across stop() and another start().
 */
#include "support/PymodbusSlave.h"

#include "support/ChildProcess.h"

#include <QFileInfo>

namespace envpanel {

namespace {

const QString python = QStringLiteral(ENVPANEL_DEBIAN_PYTHON);
const QString script = QStringLiteral(ENVPANEL_PYMODBUS_SLAVE);

} // namespace

PymodbusSlave::PymodbusSlave()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PymodbusSlave::~PymodbusSlave()
{
    stop();
}

bool PymodbusSlave::available()
{
    if (!QFileInfo(python).isExecutable())
        return false;
    QProcess probe;
    // Tries the very import in a short-lived interpreter; a missing module makes it exit non-zero.
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pymodbus.server.async_io")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool PymodbusSlave::start(int unit, bool moves, int timeoutMs)
{
    if (!m_bridge.isValid()) {
        m_error = QStringLiteral("no pseudo-terminal bridge");
        return false;
    }
    QStringList arguments{script, QStringLiteral("--device"), m_bridge.peerPath(), QStringLiteral("--unit"),
                          QString::number(unit)};
    if (moves)
        arguments << QStringLiteral("--moves");
    m_process.start(python, arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(python, m_process.errorString());
        return false;
    }
    const std::optional<QByteArray> line = firstLine(m_process, timeoutMs);
    // An empty optional compares unequal to a value, so silence and a wrong line both end up here.
    if (line != QByteArray("ready")) {
        m_error = line ? QStringLiteral("pymodbus-slave said: %1").arg(QString::fromLocal8Bit(*line))
                       : QStringLiteral("pymodbus-slave did not say it was ready");
        stop();
        return false;
    }
    return true;
}

void PymodbusSlave::stop()
{
    stopChild(m_process);
}

} // namespace envpanel
