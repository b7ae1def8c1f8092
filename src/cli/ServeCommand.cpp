/*
 * Ties one master on the line to a server for network clients and keeps the Prometheus file up to
 * date. The constructor wires the parts, start opens the listening address, and from then on
 * callbacks from the server and the master drive the work until stop. Ended exchanges arm a
 * single-shot timer, which does the writing.
 */
#include "cli/ServeCommand.h"

#include "cli/ExitStatus.h"
#include "cli/LineSummary.h"
#include "cli/NetworkLibrary.h"
#include "site/PromText.h"

#include <cstdio>

namespace envpanel {

ServeCommand::ServeCommand(const CliOptions &options, CliPort &port, QObject *parent)
    : QObject(parent), m_options(options), m_port(port), m_master(port.transport()), m_promFile(options.promFile)
{
    // Without the library m_server stays null and the reason waits in m_serverMissing for start to
    // report, since nobody can be connected to done during construction.
    if (NetworkTransports *network = NetworkLibrary::transports(&m_serverMissing))
        m_server = network->lineServer(m_master);
    BoardMaster::Policy policy;
    policy.timeoutMs = options.timeoutMs;
    policy.retries = options.retries;
    m_master.setPolicy(policy);
    m_promDue.setSingleShot(true);
    connect(&m_promDue, &QTimer::timeout, this, &ServeCommand::onPromDue);
    if (m_server) {
        m_server->setAllowWrite(options.allowWrite);
        m_server->observe([this](const QString &text) { onServerMessage(text); }, [this] { onExchangeEnded(); });
    }
    connect(&m_master, &BoardMaster::portLost, this, &ServeCommand::onPortLost);
}

void ServeCommand::start()
{
    const QString address = QString::fromStdString(m_options.listenAddress);
    if (!m_server || !m_server->listen(address, quint16(m_options.listenPort))) {
        message(QStringLiteral("%1:%2: %3").arg(address).arg(m_options.listenPort)
                        .arg(m_server ? m_server->errorString() : m_serverMissing));
        emit done(CliExit::PortFailure);
        return;
    }
    // The site's tools and the service's log see where the line is served.
    message(QStringLiteral("serving %1 on %2:%3%4")
                    .arg(m_port.name(), address).arg(m_server->serverPort())
                    .arg(m_options.allowWrite ? QStringLiteral(", writes allowed") : QString()));
    // Written before waiting for an exchange, so that the file does not depend on a first client.
    writePromFile();
}

void ServeCommand::stop()
{
    // A second stop must not print the summaries or emit done again.
    if (m_stopped)
        return;
    m_stopped = true;
    // The write below covers whatever the timer was still holding back.
    m_promDue.stop();
    writePromFile();
    // As a read does: what became of the requests, per station asked.
    for (const auto &[address, station] : m_master.record().stations())
        std::fprintf(stderr, "%s\n", summaryLine(m_port.name().toStdString(), address, lineFigures(station)).c_str());
    // Only the last write counts here: an earlier failure that has since cleared still ends in
    // success.
    emit done(m_promFile.failed() ? CliExit::OutputFailure : CliExit::Success);
}

void ServeCommand::onExchangeEnded()
{
    // A running timer is left alone: if each exchange restarted it, a busy line could put the
    // write off for ever. Exchanges at 0, 300 and 900 ms share the write at 1000 ms.
    if (!m_options.promFile.empty() && !m_promDue.isActive())
        m_promDue.start(promIntervalMs);
}

void ServeCommand::onPromDue()
{
    writePromFile();
}

void ServeCommand::onPortLost()
{
    message(m_port.lostText() + QStringLiteral("; clients are answered with exception 0A until it is back"));
}

void ServeCommand::onServerMessage(const QString &text)
{
    message(text);
}

void ServeCommand::writePromFile()
{
    if (!m_promFile.wanted())
        return;
    // The serving goes on whatever became of the file.
    if (const auto news = m_promFile.write(promText(portLabel(m_options), {}, m_master.record())))
        message(QString::fromStdString(*news));
}

void ServeCommand::message(const QString &text)
{
    std::fprintf(stderr, "envpanel-cli: %s\n", qPrintable(text));
}

} // namespace envpanel
