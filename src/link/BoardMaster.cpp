/*
 * Drives an ExchangeSchedule with a monotonic clock and one timer, and turns its decisions into
 * writes and signals. Submissions, received bytes, a lost line and a passed deadline each go to
 * the schedule with the current time, and drain() then carries out the actions this queued. The
 * schedule neither writes nor waits, so a change that can queue actions or move a deadline has to
 * be followed by drain(). Listeners run inside these calls and may submit again or delete the
 * master, hence the QPointer checks after signals.
 */
#include "link/BoardMaster.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimerEvent>

#include <span>

namespace envpanel {

namespace {

// A view, not a copy: valid only while the array lives unchanged.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

QByteArray toBytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

BoardMaster::BoardMaster(Transport &transport, QObject *parent)
    : QObject(parent), m_transport(transport)
{
    m_clock.start();
    connect(&m_transport, &Transport::received, this, &BoardMaster::onReceived);
    connect(&m_transport, &Transport::lineEvent, this, &BoardMaster::lineEvent);
    connect(&m_transport, &Transport::lost, this, &BoardMaster::onLost);
}

void BoardMaster::setPolicy(const Policy &policy)
{
    // A new time-out counts from the next write, as the window of a try on the line is already
    // fixed; the retry count is read when a try ends.
    m_schedule.setPolicy(policy);
}

BoardMaster::Policy BoardMaster::policy() const
{
    return m_schedule.policy();
}

qint64 BoardMaster::nowUs() const
{
    return m_clock.nsecsElapsed() / 1000;
}

std::uint64_t BoardMaster::submit(const Request &request, Hold hold)
{
    // An empty frame makes the schedule send request.frame.
    return submit(request, hold, QByteArray());
}

std::uint64_t BoardMaster::submit(const Request &request, Hold hold, const QByteArray &frame)
{
    m_schedule.setBaud(m_transport.baudRate());
    // Restored rather than set to false: a requestWritten() listener may submit again, and the
    // outer call must still defer its endings after that.
    const bool nested = m_submitting;
    m_submitting = true;
    const std::uint64_t id = m_schedule.submit(request, hold, nowUs(), bytesOf(frame));
    drain();
    m_submitting = nested;
    return id;
}

void BoardMaster::cancelAll()
{
    m_schedule.cancelAll(nowUs());
    drain();
}

bool BoardMaster::busy() const
{
    return m_schedule.busy();
}

const LineRecord &BoardMaster::record() const
{
    return m_schedule.record();
}

void BoardMaster::clearRecord()
{
    m_schedule.clearRecord();
}

void BoardMaster::onReceived(const QByteArray &bytes)
{
    // Read before the signal, so a slow listener does not lengthen the measured response time.
    const qint64 now = nowUs();
    emit bytesReceived(bytes);
    m_schedule.received(bytesOf(bytes), now);
    drain();
}

void BoardMaster::onLost()
{
    m_schedule.lineLost(nowUs());
    drain();
    emit portLost();
}

void BoardMaster::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_deadline.timerId())
        return QObject::timerEvent(event);
    // A basic timer repeats; stopping it makes each deadline fire once, until drain() arms the
    // next.
    m_deadline.stop();
    onDeadline();
}

void BoardMaster::onDeadline()
{
    // Bytes already in are taken before a reply window is called unanswered.
    const QPointer<BoardMaster> alive(this);
    m_transport.handOverWaiting();
    if (!alive)
        return;
    m_schedule.advance(nowUs());
    drain();
}

void BoardMaster::drain()
{
    // A listener that submits from inside a signal adds to the actions taken
    // here; the outer drain carries them out in order.
    if (m_draining)
        return;
    m_draining = true;
    const QPointer<BoardMaster> alive(this);
    for (;;) {
        // Swaps the lists, so actions added by listeners or writeFailed() go to the schedule's
        // list, not the one being iterated, and come with the next pass.
        m_schedule.takeActions(m_actions);
        if (m_actions.empty())
            break;
        for (ExchangeSchedule::Action &action : m_actions) {
            if (action.kind != ExchangeSchedule::Action::Kind::Write) {
                if (m_submitting) {
                    // The caller learns the id from submit() before its ending.
                    const bool first = m_deferred.empty();
                    m_deferred.push_back(std::move(action));
                    // One queued call serves the whole batch, since onDeferred() runs until the
                    // deque is empty.
                    if (first)
                        QMetaObject::invokeMethod(this, &BoardMaster::onDeferred, Qt::QueuedConnection);
                    continue;
                }
                if (action.kind == ExchangeSchedule::Action::Kind::Late)
                    emit lateReply(action.request, toBytes(action.bytes));
                else
                    emitEnding(action.ending);
                if (!alive)
                    return;
                continue;
            }
            const QByteArray frame = toBytes(action.bytes);
            m_transport.setReceiveThreshold(action.receiveThreshold);
            if (!m_transport.write(frame)) {
                // Queues a PortLost ending without a retry, and possibly the next held request's
                // write.
                m_schedule.writeFailed(nowUs());
                continue;
            }
            emit requestWritten(action.request, frame, action.id);
            if (!alive)
                return;
        }
    }
    m_draining = false;
    const bool released = m_held && !m_schedule.holding();
    // Updated before the signal: a listener that submits re-enters drain(), which would otherwise
    // announce the same release again.
    m_held = m_schedule.holding();
    if (released) {
        emit lineReleased();
        if (!alive)
            return;
    }
    const std::optional<std::int64_t> due = m_schedule.nextDeadlineUs();
    if (!due) {
        m_deadline.stop();
        return;
    }
    // Timers count whole milliseconds: never early, at most one late.
    const qint64 waitUs = qMax<qint64>(0, *due - nowUs());
    // Rounds up: 2300 us gives 3299 / 1000 = 3 ms. An overdue deadline gives 0 and fires from the
    // event loop, not from here.
    m_deadline.start(int((waitUs + 999) / 1000), Qt::PreciseTimer, this);
}

void BoardMaster::onDeferred()
{
    const QPointer<BoardMaster> alive(this);
    while (!m_deferred.empty()) {
        const ExchangeSchedule::Action action = std::move(m_deferred.front());
        // Removed before signalling, because a listener may append to the deque or destroy it with
        // the master.
        m_deferred.pop_front();
        if (action.kind == ExchangeSchedule::Action::Kind::Late)
            emit lateReply(action.request, toBytes(action.bytes));
        else
            emitEnding(action.ending);
        if (!alive)
            return;
    }
}

void BoardMaster::emitEnding(const Exchange &ending)
{
    const QPointer<BoardMaster> alive(this);
    if (ending.outcome == Outcome::Accepted) {
        emit replyAccepted(ending);
        if (!alive)
            return;
    }
    emit finished(ending);
}

} // namespace envpanel
