// envpanel-cli commission: the production line's sequence on the command line.
#include "cli/CommissionCommand.h"

#include "board/BoardTable.h"
#include "cli/ExitStatus.h"
#include "commission/CommissionReport.h"
#include "commission/Commissioner.h"
#include "core/SyncedCsvFile.h"
#include "core/SystemReason.h"

#include <string>

namespace envpanel {

namespace {

using Phase = CommissionSequence::Phase;

// replacedError gets its own words here; any other value is passed to systemErrorText().
std::string reportReason(int error)
{
    return error == SyncedCsvFile::replacedError ? "the file was removed or replaced" : systemErrorText(error);
}

// "1 -> 11: ok, EPB-4 V1.03, temperature 23.45 °C, ..., take it off"
std::string boardLine(const CommissionSequence::Record &record)
{
    std::string line = std::to_string(record.oldAddress) + " -> " + std::to_string(record.newAddress) + ": ";
    // A failed board's line names the step and the reason and ends here, so its registers are
    // never read for output.
    if (!record.ok)
        return line + "failed: " + CommissionSequence::stepOf(record.failure) + ": "
            + CommissionSequence::reasonText(record) + "; take it off";
    line += "ok, " + record.deviceInfo;
    const BoardTable &table = BoardTable::standard();
    // Registers pair with table rows by index. The loop ends at the shorter of the two, so a
    // record with fewer registers than the table has rows is not read past its end.
    for (std::size_t i = 0; i < table.size() && i < record.registers.size(); ++i) {
        // A register with no value, or one whose text is empty, shows as "—" without a unit, so
        // the row still appears in the line.
        const std::string value = record.registers[i] ? text(table[i], *record.registers[i]) : std::string();
        line += ", " + table[i].textName + ' ' + (value.empty() ? std::string("—") : value + ' ' + table[i].plainUnit);
    }
    return line + "; take it off";
}

} // namespace

CommissionCommand::CommissionCommand(const CliOptions &options, CliPort &port, QObject *parent)
    : BoardCommand(options, port, parent)
{
}

// Defined here, where CommissionReport and Commissioner are complete types; the header only
// declares them, and unique_ptr needs the full type to delete.
CommissionCommand::~CommissionCommand() = default;

// The report is opened before anything is asked of a board, so a report that cannot be written
// ends the command with no address changed.
void CommissionCommand::begin()
{
    m_report = std::make_unique<CommissionReport>(m_port.name().toStdString());
    if (!m_report->open(m_options.report)) {
        m_output.message(m_options.report + ": " + reportReason(m_report->error()));
        // finish() is called directly because m_commissioner is still null, and finishCommission()
        // reads the sequence through it.
        return finish(CliExit::OutputFailure);
    }
    // The sequence asks again itself; waiting for a board, silence is no fault.
    BoardMaster::Policy policy;
    policy.timeoutMs = m_options.timeoutMs;
    policy.retries = 0;
    policy.retrySilent = false;
    m_master.setPolicy(policy);

    CommissionSequence::Settings settings;
    settings.first = m_options.firstAddress;
    settings.last = m_options.lastAddress;
    settings.skip = {m_options.skip.begin(), m_options.skip.end()};
    // The commissioner works with the report opened above. As m_report is declared first in the
    // class, the commissioner is destroyed before it.
    m_commissioner = std::make_unique<Commissioner>(m_master, *m_report, settings);

    connect(m_commissioner.get(), &Commissioner::phaseChanged, this, [this](Phase phase) {
        const int address = m_commissioner->sequence().currentAddress();
        std::string line;
        switch (phase) {
        case Phase::WaitingForBoard: line = "waiting for the next board"; break;
        case Phase::SeveralBoards: line = "more than one board answers: leave only one on the line"; break;
        case Phase::Setting: line = "setting address " + std::to_string(address); break;
        case Phase::Confirming: line = "confirming address " + std::to_string(address); break;
        case Phase::TakeOff: return; // the board's own line says it
        case Phase::Finished: line = "no address left up to " + std::to_string(m_options.lastAddress); break;
        case Phase::Stopped: return;
        }
        // Each phase that has text goes to standard output as a lasting line, then to the progress
        // line; a failed write ends the whole command.
        if (!m_output.printLine(line))
            return finishCommission(m_output.outputFailure());
        showProgress(line);
    });
    connect(m_commissioner.get(), &Commissioner::boardRecorded, this,
            [this](const CommissionSequence::Record &record) {
                if (!m_output.printLine(boardLine(record)))
                    finishCommission(m_output.outputFailure());
            });
    connect(m_commissioner.get(), &Commissioner::reportFailed, this, [this](const QString &path, int error) {
        m_output.message(path.toStdString() + ": " + reportReason(error) + "; stopped before the next board");
        finishCommission(CliExit::OutputFailure);
    });
    connect(m_commissioner.get(), &Commissioner::finished, this, [this] {
        if (m_finished)
            return;
        if (m_commissioner->sequence().phase() == Phase::Stopped) {
            m_output.message(m_port.lostText().toStdString());
            return finishCommission(CliExit::PortFailure);
        }
        // One failed board is enough for NoReply: 19 done and 1 failed does not end as Success.
        finishCommission(m_commissioner->sequence().failed() == 0 ? CliExit::Success : CliExit::NoReply);
    });
    // Started only after the four connections are made, so a signal raised during start() already
    // has its handler.
    m_commissioner->start();
}

// Does not call finish() itself: the ending is left to the handlers connected in begin(), which
// also made the commissioner needed here.
void CommissionCommand::stopped()
{
    m_commissioner->stop();
}

// With 3 done, 1 failed and 15 next, the line reads "[3 done, 1 failed, next 15] waiting for the
// next board".
void CommissionCommand::showProgress(const std::string &doing)
{
    const CommissionSequence &sequence = m_commissioner->sequence();
    m_output.showProgress("[" + std::to_string(sequence.done()) + " done, " + std::to_string(sequence.failed())
                          + " failed, next " + std::to_string(sequence.nextAddress()) + "] " + doing);
}

// Several handlers can end the command; once m_finished is set, a later call returns without a
// second summary or another status.
void CommissionCommand::finishCommission(int status)
{
    if (m_finished)
        return;
    const CommissionSequence &sequence = m_commissioner->sequence();
    // A next address of 0 means that none is left, and is written as "none".
    m_output.message("commission: " + std::to_string(sequence.done()) + " done, " + std::to_string(sequence.failed())
                     + " failed, next address "
                     + (sequence.nextAddress() ? std::to_string(sequence.nextAddress()) : std::string("none")));
    // Disconnected before stop(), so that signals raised while stopping do not come back into the
    // handlers in begin() and choose another status.
    m_commissioner->disconnect(this);
    m_commissioner->stop();
    finish(status);
}

} // namespace envpanel
