#include "cli/ReadCommand.h"

#include "board/ReadingCsv.h"
#include "cli/BoardAnswers.h"
#include "cli/ExitStatus.h"
#include "cli/LineSummary.h"
#include "cli/ReadingFormat.h"
#include "site/InfluxLine.h"
#include "site/PromText.h"
#include "site/SiteValues.h"

#include <QDateTime>

#include <cstdio>

namespace envpanel {

ReadCommand::ReadCommand(const CliOptions &options, CliPort &port, QObject *parent)
    : BoardCommand(options, port, parent), m_promFile(options.promFile)
{
}

void ReadCommand::begin()
{
    connect(&m_awayRound, &QTimer::timeout, this, &ReadCommand::onAwayRound);
    m_watch = std::make_unique<LineWatch>(m_options.addresses);
    // Reading until stopped rides out a gateway that goes away, as it rides
    // out a board that does not answer.
    if (m_options.count == 0 && m_port.keepConnected()) {
        m_reconnects = true;
        connect(&m_port.transport(), &Transport::restored, this, &ReadCommand::onLineRestored);
    }
    if (m_options.format == OutputFormat::Csv && !m_output.printLine(readingCsvHeader()))
        return finishRead(m_output.outputFailure());
    readRound();
}

void ReadCommand::stopped()
{
    if (m_printed == 0) {
        m_output.message("stopped before any reading");
        finishRead(CliExit::NoReply);
    } else {
        finishRead(CliExit::Success);
    }
}

void ReadCommand::readRound()
{
    m_period.start();
    m_nextBoard = 0;
    m_roundStatus = CliExit::Success;
    readOne();
}

void ReadCommand::readOne()
{
    const int address = m_options.addresses[m_nextBoard];
    // A counted read ends with the first round that fails: every board is
    // worth its retries. A watch gives them only to a board that answered when
    // last asked: three tries at each of 247 empty addresses made a round of
    // 1-250 take 165 s.
    const bool retrySilent = m_options.count != 0 || m_watch->answeredLast(address);
    ask(makeRequest(RequestKind::Measurement, measurementHead(std::uint8_t(address), function::readRegisters, 0, 4)),
        [this](const Exchange &exchange) { onReading(exchange); }, retrySilent);
}

void ReadCommand::onReading(const Exchange &exchange)
{
    const int address = m_options.addresses[m_nextBoard];
    m_retriesAt[address] += std::uint64_t(std::max(0, exchange.tries - 1));
    if (exchange.outcome == Outcome::Accepted && exchange.reply.reading) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        // The site's values go into an influx line and the Prometheus file;
        // a read with neither keeps none.
        std::vector<SiteValue> values;
        if (m_options.format == OutputFormat::Influx || m_promFile.wanted())
            values = siteValues(*exchange.reply.reading);
        const std::string line = m_options.format == OutputFormat::Influx
            ? influxLine("envpanel", {{"port", portLabel()}, {"address", std::to_string(address)}}, values,
                         ms * 1000000)
            : readingLine(m_options.format, localTimeText(ms), *exchange.reply.reading);
        // An influx line needs a value: a board with no sensor fitted gives none.
        if (!line.empty() && !m_output.printLine(line))
            return finishRead(m_output.outputFailure());
        ++m_printed;
        if (m_watch->accepted(address, std::move(values), ms))
            m_output.message(addressText(address) + ": answers again");
    } else if (exchange.outcome == Outcome::PortLost) {
        if (m_reconnects)
            return lineAway();
        return finishRead(failure(addressText(address), exchange));
    } else {
        // Reading until stopped rides out a board that does not answer: said
        // once, asked again each round. A count ends the run after the round.
        const bool news = m_watch->failed(address);
        if (news || m_options.count != 0)
            m_roundStatus = failure(addressText(address), exchange);
    }
    if (++m_nextBoard < m_options.addresses.size())
        return readOne();

    ++m_taken;
    m_roundMs = m_period.elapsed();
    writePromFile();
    if (m_options.count != 0 && m_roundStatus != CliExit::Success)
        return finishRead(m_roundStatus);
    if (m_options.count != 0 && m_taken == m_options.count)
        return finishRead(CliExit::Success);
    pause(m_options.intervalMs - int(m_period.elapsed()), [this] { readRound(); });
}

void ReadCommand::writePromFile()
{
    if (!m_promFile.wanted())
        return;
    // The readings go on whatever became of the file.
    if (const auto news = m_promFile.write(promText(portLabel(), m_watch->boards(), shownRecord())))
        m_output.message(*news);
}

void ReadCommand::lineAway()
{
    m_output.message(m_port.lostText().toStdString() + "; connecting again");
    m_away = true;
    m_awayClock.start();
    m_watch->lineLost();
    // The request on the line ended as the line's loss; the boards after it
    // in this round go unasked.
    for (std::size_t i = m_nextBoard + 1; i < m_options.addresses.size(); ++i)
        ++m_roundsAway[m_options.addresses[i]];
    writePromFile();
    // A round away takes as long as the rounds did; never a spin.
    m_awayRound.start(int(std::max<qint64>({m_options.intervalMs, m_roundMs, 10})));
}

void ReadCommand::onAwayRound()
{
    if (!m_away || m_finished)
        return;
    for (const int address : m_options.addresses)
        ++m_roundsAway[address];
    ++m_taken;
    writePromFile();
}

void ReadCommand::onLineRestored()
{
    if (!m_away || m_finished)
        return;
    m_away = false;
    m_awayRound.stop();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(m_awayClock.elapsed()) / 1000.0);
    m_output.message(m_port.name().toStdString() + ": connected again after " + seconds + " s");
    if (m_stopping)
        return;
    readRound();
}

LineRecord ReadCommand::shownRecord() const
{
    LineRecord record = m_master.record();
    for (const auto &[address, rounds] : m_roundsAway)
        record.addSilentRounds(address, rounds);
    return record;
}

std::string ReadCommand::portLabel() const
{
    return envpanel::portLabel(m_options);
}

void ReadCommand::finishRead(int status)
{
    if (m_finished)
        return;
    // The last request's late answer may yet come: it belongs in the summary.
    if (m_master.lineHeld() && !m_stopping) {
        connect(&m_master, &BoardMaster::lineReleased, this, [this, status] { finishRead(status); },
                Qt::SingleShotConnection);
        return;
    }
    m_awayRound.stop();
    // As ping does: what became of the requests, when the run ends however it ends.
    if (!m_options.quiet) {
        const LineRecord record = shownRecord();
        const auto &stations = record.stations();
        for (const int address : m_options.addresses) {
            const auto found = stations.find(address);
            LineFigures figures = lineFigures(found == stations.end() ? LineRecord::Station{} : found->second);
            figures.retries = m_retriesAt[address];
            m_output.note(summaryLine(m_port.name().toStdString(), address, figures));
        }
    }
    finish(status);
}

} // namespace envpanel
