#include "commission/Commissioner.h"

#include "commission/CommissionReport.h"
#include "link/BoardMaster.h"

#include <string>

namespace envpanel {

namespace {

CommissionSequence::Result resultOf(const Exchange &exchange)
{
    CommissionSequence::Result result;
    result.outcome = exchange.outcome;
    result.exceptionCode = exchange.exceptionCode;
    const DecodedReply &reply = exchange.reply;
    if (reply.address)
        result.address = std::stoi(*reply.address);
    if (reply.reading)
        result.registers.assign(reply.reading->registers.begin(), reply.reading->registers.end());
    result.deviceInfo = reply.deviceInfo;
    if (exchange.lastByteUs > 0 && exchange.sentUs > 0)
        result.responseMs = double(exchange.lastByteUs - exchange.sentUs) / 1000.0;
    return result;
}

// An address the report holds is not given again.
CommissionSequence::Settings withHeld(CommissionSequence::Settings settings, const CommissionReport &report)
{
    settings.used.insert(report.heldAddresses().begin(), report.heldAddresses().end());
    return settings;
}

} // namespace

Commissioner::Commissioner(BoardMaster &master, CommissionReport &report,
                           CommissionSequence::Settings settings, QObject *parent)
    : QObject(parent)
    , m_master(master)
    , m_report(report)
    , m_sequence(withHeld(std::move(settings), report))
{
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &Commissioner::sendNext);
    connect(&m_master, &BoardMaster::finished, this, &Commissioner::onExchangeFinished);
}

void Commissioner::start()
{
    if (m_running)
        return;
    m_running = true;
    m_shownPhase = m_sequence.phase();
    emit phaseChanged(m_shownPhase);
    sendNext();
}

void Commissioner::stop()
{
    if (!m_running)
        return;
    m_pause.stop();
    // The reply in flight, if any, is let go: nothing is sent after it.
    end();
}

void Commissioner::sendNext()
{
    if (!m_running)
        return;
    const std::optional<CommissionSequence::Next> next = m_sequence.next();
    if (!next) {
        end();
        return;
    }
    // The board may take the change and be gone before it is confirmed, or the
    // program killed: the row saying so is on the disk before the change goes out.
    if (next->request.kind == RequestKind::AddressChange && !m_report.writeSent(m_sequence.board())) {
        emit reportFailed(QString::fromStdString(m_report.path()), m_report.error());
        end();
        return;
    }
    m_inFlight = m_master.submit(next->request);
}

void Commissioner::onExchangeFinished(const Exchange &exchange)
{
    if (!m_running || exchange.id != m_inFlight)
        return;
    m_inFlight = 0;
    const CommissionSequence::Phase before = m_sequence.phase();
    m_sequence.take(resultOf(exchange));
    const bool boardFound = (before == CommissionSequence::Phase::WaitingForBoard
                             || before == CommissionSequence::Phase::SeveralBoards)
        && (m_sequence.phase() == CommissionSequence::Phase::Setting
            || m_sequence.phase() == CommissionSequence::Phase::Confirming);
    // Nothing is written to a board whose row could not be kept. A board that
    // sits at the address already gets no change, hence no "sent" row: its
    // "found" row keeps the address taken should the run end before its own
    // row and the board be gone when the next run starts.
    if (boardFound) {
        const CommissionSequence::Record &board = m_sequence.board();
        const bool kept = board.oldAddress == board.newAddress ? m_report.writeFound(board) : m_report.check();
        if (!kept) {
            emit reportFailed(QString::fromStdString(m_report.path()), m_report.error());
            end();
            return;
        }
    }
    if (std::optional<CommissionSequence::Record> record = m_sequence.takeRecord()) {
        if (!m_report.write(*record)) {
            emit boardRecorded(*record);
            emit reportFailed(QString::fromStdString(m_report.path()), m_report.error());
            end();
            return;
        }
        emit boardRecorded(*record);
    }
    if (m_sequence.phase() != m_shownPhase) {
        m_shownPhase = m_sequence.phase();
        emit phaseChanged(m_shownPhase);
    }
    const std::optional<CommissionSequence::Next> next = m_sequence.next();
    if (!next) {
        end();
        return;
    }
    m_pause.start(next->pauseMs);
}

void Commissioner::end()
{
    m_running = false;
    m_inFlight = 0;
    emit finished();
}

} // namespace envpanel
