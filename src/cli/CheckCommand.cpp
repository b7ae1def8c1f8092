/*
 * Reads registers 0 to 3 of one station repeatedly and reports how the line did. checkOne() runs
 * again through pause() until the count is reached, the port is lost or a stop comes, and each of
 * these ends in finishCheck(). The figures come from the master's record of the station.
 */
#include "cli/CheckCommand.h"

#include "cli/ExitStatus.h"
#include "cli/LineSummary.h"
#include "board/ReadingCsv.h"

#include <QDateTime>

namespace envpanel {

CheckCommand::CheckCommand(const CliOptions &options, CliPort &port, QObject *parent)
    : BoardCommand(options, port, parent)
{
    // A check counts every request as it ended: a retry would hide the fault.
    m_retries = 0;
}

void CheckCommand::begin()
{
    m_checkTime = localTimeText(QDateTime::currentMSecsSinceEpoch());
    checkOne();
}

void CheckCommand::stopped()
{
    finishCheck(CliExit::Success);
}

void CheckCommand::checkOne()
{
    m_period.start();
    ask(makeRequest(RequestKind::Measurement,
                    measurementHead(std::uint8_t(m_options.address), function::readRegisters, 0, 4)),
        [this](const Exchange &exchange) {
            ++m_taken;
            if (exchange.outcome == Outcome::PortLost)
                return finishCheck(CliExit::PortFailure);
            // A count of 0 sets no limit.
            if (m_options.count != 0 && m_taken == m_options.count)
                return finishCheck(CliExit::Success);
            // The time the exchange took comes off the interval: 130 ms of 1000 leave 870. After
            // an overrun the negative rest becomes 0 in pause().
            pause(m_options.intervalMs - int(m_period.elapsed()), [this] { checkOne(); });
        });
}

void CheckCommand::finishCheck(int status)
{
    CheckSetting setting;
    setting.port = m_port.name().toStdString();
    setting.baud = m_port.transport().baudRate();
    setting.address = m_options.address;
    setting.time = m_checkTime;
    setting.minSuccess = m_options.minSuccess;
    const auto &stations = m_master.record().stations();
    const auto found = stations.find(m_options.address);
    // A station without a record yet gets the figures of an empty one.
    const LineFigures figures = lineFigures(found == stations.end() ? LineRecord::Station{} : found->second);
    if (!m_output.printLine(checkReport(m_options.format, setting, figures)))
        return finish(m_output.outputFailure());
    // Tested after the report is printed, so a lost port still shows its figures.
    if (status == CliExit::PortFailure) {
        m_output.message(m_port.lostText().toStdString());
        return finish(CliExit::PortFailure);
    }
    // Success here means only that the check ended normally; the figures decide the exit status.
    finish(checkPassed(setting, figures) ? CliExit::Success : CliExit::NoReply);
}

} // namespace envpanel
