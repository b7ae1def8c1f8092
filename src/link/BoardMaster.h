#pragma once

#include "board/Request.h"
#include "link/Exchange.h"
#include "link/ExchangeSchedule.h"
#include "link/LineRecord.h"
#include "link/Transport.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <deque>

namespace envpanel {

// The one master on the line. It owns nothing of the views: they submit
// requests and listen. One exchange is on the line at a time: a request goes
// out only once the reply to the previous one has been taken or its reply
// window has passed (the wire time of request and reply at the line's rate
// plus board::answerAllowanceMs, or the owner's time-out). A reply that comes
// after its window is late: signalled and counted, and it changes nothing.
class BoardMaster : public QObject
{
    Q_OBJECT

public:
    // timeoutMs 0: the reply window as above, no retry (the main window's).
    // Above 0: the time-out after the reply's wire time (the CLI's --timeout).
    // retries: tries after the first, for a silent (unless retrySilent is
    // false: a scan does not retry a silent address) or wrong reply.
    using Policy = ExchangeSchedule::Policy;

    // How a request waits while the line is busy: Hold::Queue, kept in order
    // and sent when its turn comes (buttons, the CLI); Hold::LatestOnly, a held
    // poll, replaced by the next one, never queued.
    using Hold = ExchangeSchedule::Hold;

    explicit BoardMaster(Transport &transport, QObject *parent = nullptr);

    Transport &transport() { return m_transport; }
    void setPolicy(const Policy &policy);
    Policy policy() const;

    // Sends now when the line is free, else holds it. Returns its id. When the
    // write fails at once, finished() comes after submit() has returned.
    std::uint64_t submit(const Request &request, Hold hold = Hold::Queue);
    // The same, writing frame instead of the request's eight bytes (the
    // window's measurement read sends a ninth, 00).
    std::uint64_t submit(const Request &request, Hold hold, const QByteArray &frame);
    // Drops every held request and ends the one in flight as silent (a view
    // that stops, a port closed).
    void cancelAll();
    // A request is on the line or held.
    bool busy() const;
    // The line is held for the late answer to a request that ended without
    // its reply: bytes that come now are the master's to take.
    bool lineHeld() const { return m_schedule.holding(); }

    const LineRecord &record() const;
    void clearRecord();

signals:
    // The request's frame was written (each try).
    void requestWritten(const envpanel::Request &request, const QByteArray &frame, std::uint64_t id);
    // One receive event's bytes, whatever they are: the window shows and counts them.
    void bytesReceived(const QByteArray &bytes);
    // Another event of the line; the window counts it.
    void lineEvent(int event);
    // The reply asked for was taken; emitted before finished().
    void replyAccepted(const envpanel::Exchange &exchange);
    // Every submitted request ends here once, whatever became of it.
    void finished(const envpanel::Exchange &exchange);
    // A reply to a request that had already ended silent.
    void lateReply(const envpanel::Request &request, const QByteArray &frame);
    // The line went away; every request held has ended as PortLost.
    void portLost();
    // The line is no longer held for a late answer: it came, or the line was
    // quiet long enough.
    void lineReleased();

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void onReceived(const QByteArray &bytes);
    void onLost();
    void onDeferred();

private:
    // A reply window or a frame gap has passed.
    void onDeadline();
    qint64 nowUs() const;
    // Carries out what the schedule decided, and arms the timer for its next deadline.
    void drain();
    void emitEnding(const Exchange &ending);

    Transport &m_transport;
    ExchangeSchedule m_schedule;
    QElapsedTimer m_clock;
    // A basic timer: it is armed and stopped with nearly every frame, and
    // answered here without a signal of its own.
    QBasicTimer m_deadline;
    bool m_draining = false;
    bool m_submitting = false;
    bool m_held = false;
    // The actions being carried out, kept for their storage.
    std::vector<ExchangeSchedule::Action> m_actions;
    // Endings decided inside submit(), signalled once it has returned.
    std::deque<ExchangeSchedule::Action> m_deferred;
};

} // namespace envpanel
