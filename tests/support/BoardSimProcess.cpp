/*
 * Runs the simulated board as a child process and learns from its first output line which device
 * it serves. start() launches it, waits for that line and keeps it as the device path; on failure
 * it leaves the reason in m_error. stop() and the destructor end the child through stopChild().
 */
#include "support/BoardSimProcess.h"

#include "support/ChildProcess.h"

#include <QDir>

namespace envpanel {

BoardSimProcess::BoardSimProcess()
{
    // The board's diagnostics belong in the test log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

BoardSimProcess::~BoardSimProcess()
{
    stop();
}

QString BoardSimProcess::executable()
{
    // ctest names it; the benchmarks and tools run the one built beside them.
    return qEnvironmentVariable("ENVPANEL_BOARD_SIM", QStringLiteral(ENVPANEL_BOARD_SIM_PATH));
}

void BoardSimProcess::setComLink(const QString &folder, int number)
{
    // Only remembered here; start() passes it on, so it must be set before. Number 1 gives the
    // link com1.
    m_linkPath = QDir(folder).filePath(QStringLiteral("com%1").arg(number));
}

bool BoardSimProcess::start(const QStringList &arguments, int timeoutMs)
{
    const QString program = executable();
    if (program.isEmpty()) {
        m_error = QStringLiteral("ENVPANEL_BOARD_SIM is not set");
        return false;
    }
    QStringList all = arguments;
    if (!m_linkPath.isEmpty())
        all << QStringLiteral("--link") << m_linkPath;
    m_process.start(program, all);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }
    // This wait gets the full timeout afresh, so start() can take up to about twice timeoutMs.
    const std::optional<QByteArray> line = firstLine(m_process, timeoutMs);
    if (!line) {
        m_error = QStringLiteral("the board printed no device line");
        stop();
        return false;
    }
    m_devicePath = QString::fromLocal8Bit(*line);
    // Anything but an absolute path is not a device line. The child is stopped here too, so that a
    // failed start leaves no board running.
    if (!m_devicePath.startsWith(QLatin1Char('/'))) {
        m_error = QStringLiteral("unexpected first line: %1").arg(m_devicePath);
        stop();
        return false;
    }
    return true;
}

void BoardSimProcess::stop()
{
    stopChild(m_process);
}

bool BoardSimProcess::waitForExit(int timeoutMs)
{
    // waitForFinished() returns false for a process that has already ended, which would look like
    // a timeout.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return m_process.waitForFinished(timeoutMs);
}

bool BoardSimProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int BoardSimProcess::exitCode() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace envpanel
