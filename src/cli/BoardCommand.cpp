#include "cli/BoardCommand.h"

#include "cli/BoardAnswers.h"
#include "cli/ExitStatus.h"
#include "cli/LineSummary.h"
#include "modbustcp/Mbap.h"

#include <QTimerEvent>

namespace envpanel {

namespace {

std::string tries(int n)
{
    return std::to_string(n) + (n == 1 ? " try" : " tries");
}

// The exceptions a gateway answers for the line behind it.
bool fromGateway(int exceptionCode)
{
    return exceptionCode == mbap::pathUnavailable || exceptionCode == mbap::targetSilent;
}

} // namespace

BoardCommand::BoardCommand(const CliOptions &options, CliPort &port, QObject *parent)
    : QObject(parent), m_options(options), m_port(port), m_master(port.transport()), m_retries(options.retries)
{
    connect(&m_master, &BoardMaster::finished, this, &BoardCommand::onFinished);
}

void BoardCommand::start()
{
    m_begun = true;
    begin();
}

void BoardCommand::ask(const Request &request, Step then, bool retrySilent)
{
    BoardMaster::Policy policy;
    policy.timeoutMs = m_options.timeoutMs;
    policy.retries = m_retries;
    policy.retrySilent = retrySilent;
    // The commands print a reading's own texts; the boxes' are a window's.
    policy.valueTexts = ValueTexts::Skipped;
    m_master.setPolicy(policy);
    // A stop that came before the command began.
    if (m_stopping) {
        stopped();
        return;
    }
    m_then = std::move(then);
    // As the window does: whatever waits in the port is no answer to this
    // request (a reply left by an earlier program). While the line is held
    // for a late answer, the master takes what comes.
    if (!m_master.busy() && !m_master.lineHeld())
        m_port.transport().discardInput();
    m_pendingId = m_master.submit(request);
}

void BoardCommand::onFinished(const Exchange &exchange)
{
    if (exchange.id != m_pendingId || m_finished)
        return;
    m_pendingId = 0;
    if (m_stopping) {
        stopped();
        return;
    }
    // The step may ask again, which sets the next one.
    const Step then = std::move(m_then);
    m_then = nullptr;
    then(exchange);
}

void BoardCommand::pause(int ms, std::function<void()> next)
{
    m_afterPause = std::move(next);
    m_pause.start(std::max(0, ms), Qt::PreciseTimer, this);
}

void BoardCommand::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_pause.timerId())
        return QObject::timerEvent(event);
    m_pause.stop();
    onPauseOver();
}

void BoardCommand::onPauseOver()
{
    const std::function<void()> next = std::move(m_afterPause);
    m_afterPause = nullptr;
    if (next && !m_finished)
        next();
}

void BoardCommand::stop()
{
    if (m_stopping || m_finished)
        return;
    m_stopping = true;
    m_pause.stop();
    if (m_pendingId != 0) {
        // The request in flight ends as silent at once; its ending runs stopped().
        m_master.cancelAll();
        if (m_pendingId == 0)
            return;
    }
    if (m_begun)
        stopped();
}

void BoardCommand::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    m_pause.stop();
    m_output.clearProgress();
    emit done(status);
}

int BoardCommand::failure(const std::string &what, const Exchange &exchange)
{
    switch (exchange.outcome) {
    case Outcome::Accepted:
        break;
    case Outcome::PortLost:
        m_output.message(m_port.lostText().toStdString());
        return CliExit::PortFailure;
    case Outcome::Exception:
        m_output.message(what + (fromGateway(exchange.exceptionCode) ? ": the gateway answered with exception "
                                                                     : ": the board refused the request with exception ")
                         + std::to_string(exchange.exceptionCode) + " (" + exceptionName(exchange.exceptionCode) + ")");
        return CliExit::NoReply;
    default:
        if (quiet(exchange))
            m_output.message(what + ": no reply after " + tries(exchange.tries));
        else
            m_output.message(what + ": no valid reply after " + tries(exchange.tries) + " (last received: "
                             + shownHex(exchange.replyFrame) + ")");
        return CliExit::NoReply;
    }
    return CliExit::NoReply;
}

} // namespace envpanel
