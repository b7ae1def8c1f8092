/*
 * Walks the address range one request at a time: the callback of each exchange starts the next
 * address. When every rate is asked for, the end of the range reopens the port at the next rate
 * and starts the range again. The count of boards found runs on across the rates and decides the
 * exit status at the end.
 */
#include "cli/ScanCommand.h"

#include "board/BaudRates.h"
#include "cli/BoardAnswers.h"
#include "cli/ExitStatus.h"
#include "cli/ReadingFormat.h"
#include "cli/ScanTime.h"

#include <span>

namespace envpanel {

namespace {

constexpr int progressWidth = 30;

} // namespace

void ScanCommand::begin()
{
    if (m_options.everyBaudRate)
        return scanRate(0);
    scanAt(m_options.scanFrom);
}

void ScanCommand::stopped()
{
    // A scan cut short is no answer to "which boards are on the line".
    m_output.message("stopped before the scan reached " + std::to_string(m_options.scanTo)
                     + (m_options.everyBaudRate ? " at " + std::to_string(boardBaudRates[m_rateIndex]) + " baud"
                                                : ""));
    finish(CliExit::NoReply);
}

void ScanCommand::scanRate(std::size_t rateIndex)
{
    // Set before the port is reopened: progress, results and the stop message take their rate from
    // this index.
    m_rateIndex = rateIndex;
    if (!m_port.reopenAt(boardBaudRates[rateIndex])) {
        m_output.message(m_port.errorString().toStdString());
        return finish(CliExit::PortFailure);
    }
    scanAt(m_options.scanFrom);
}

void ScanCommand::scanAt(int address)
{
    showProgress(address);
    // A silent address has no board: it is asked once.
    ask(presenceRead(address), [this, address](const Exchange &exchange) {
        if (answersAt(address, exchange, m_port.isModbusTcp())) {
            // 0 leaves the rate out of the line when the scan keeps to the port's one rate.
            const int baud = m_options.everyBaudRate ? boardBaudRates[m_rateIndex] : 0;
            if (!m_output.printLine(scanLine(m_options.format, address, baud)))
                return finish(m_output.outputFailure());
            ++m_found;
        } else if (!quiet(exchange)) {
            // Something answered but no board of ours: worth a word, not a line on stdout.
            if (failure(addressText(address), exchange) == CliExit::PortFailure)
                return finish(CliExit::PortFailure);
        }
        // An answer that failed without losing the port also comes here, so noise at one address
        // does not end the scan.
        if (address < m_options.scanTo)
            return scanAt(address + 1);
        // Drawn again because the last address may have raised the count since its request went
        // out.
        showProgress(address);
        if (m_options.everyBaudRate && m_rateIndex + 1 < boardBaudRates.size())
            return scanRate(m_rateIndex + 1);
        m_output.clearProgress();
        if (m_found == 0) {
            m_output.message("no board answered in " + std::to_string(m_options.scanFrom) + ".."
                             + std::to_string(m_options.scanTo) + (m_options.everyBaudRate ? " at any rate" : ""));
            return finish(CliExit::NoReply);
        }
        finish(CliExit::Success);
    }, false);
}

void ScanCommand::showProgress(int reached)
{
    std::string progress = scanProgressText(reached, m_options.scanFrom, m_options.scanTo, m_found, progressWidth);
    if (m_options.everyBaudRate) {
        progress = std::to_string(boardBaudRates[m_rateIndex]) + " baud " + progress;
        // Every rate in turn takes a minute or more: say how long is left.
        const std::span<const int> rates(boardBaudRates.begin() + std::ptrdiff_t(m_rateIndex), boardBaudRates.end());
        // rates begins with the current one, which counts only from reached on. Adding 0.5 before
        // the cast rounds to the nearest second, so 41.6 shows as 42.
        const double left = scanSecondsLeft(reached, m_options.scanFrom, m_options.scanTo, rates, m_options.timeoutMs);
        progress += ", about " + std::to_string(int(left + 0.5)) + " s left";
    }
    m_output.showProgress(progress);
}

} // namespace envpanel
