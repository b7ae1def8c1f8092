/*
 * Runs the simulator as a child, takes the first full line of its stdout as the device path, and
 * asks it to end before forcing it.
 */
#include "BoardSim.h"

#include <QDeadlineTimer>

BoardSim::~BoardSim()
{
    stop();
}

bool BoardSim::start(const QStringList &arguments, int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(ENVPANEL_BOARD_SIM_PATH), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start the simulated board: %1").arg(m_process.errorString());
        return false;
    }
    // A fresh allowance counted from the moment the child runs, so a start may take up to about
    // twice timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running
            || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            // The wait can fail because the child ended, yet its line may already be buffered;
            // that still counts as a start.
            if (m_process.canReadLine())
                break;
            m_error = QStringLiteral("the simulated board printed no device line");
            stop();
            return false;
        }
    }
    m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return true;
}

void BoardSim::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A child that ignores the request for 3 s is killed, then reaped by the second wait.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}
