/*
 * Waits on child processes: for a first whole line of output, and for their end.
 */
#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace envpanel {

std::optional<QByteArray> firstLine(QProcess &process, int timeoutMs)
{
    // One deadline for all the waits, so output that trickles in without a newline cannot extend
    // it.
    QDeadlineTimer deadline(timeoutMs);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning
            || !process.waitForReadyRead(int(deadline.remainingTime()))) {
            // The wait can fail because the child ended just after printing its line, which still
            // counts.
            if (process.canReadLine())
                break;
            return std::nullopt;
        }
    }
    return process.readLine().trimmed();
}

void stopChild(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace envpanel
