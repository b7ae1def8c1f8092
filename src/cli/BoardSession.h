#pragma once

#include "cli/CliOptions.h"
#include "board/Request.h"
#include "board/ReplyMatcher.h"
#include "serial/SerialControl.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QEventLoop;

namespace envpanel {

// One master on the line: writes a request, waits for the reply asked for (the
// ReplyMatcher decides) within the time-out, and sends the request again as the
// retry rule says. Every wait runs an event loop of its own, which interrupt()
// ends at once.
class BoardSession : public QObject
{
    Q_OBJECT

public:
    enum class Status {
        Accepted,    // the reply asked for
        Silent,      // nothing came within the time-out
        Garbled,     // bytes came, but not the reply asked for
        Exception,   // the board refused the request with an exception reply
        PortLost,    // the device went away or a write failed
        Interrupted, // interrupt() was called
    };
    enum class RetryRule {
        Always,        // after a silent or a garbled reply
        UnlessSilent,  // a scan: a silent address has no board
    };

    struct Outcome {
        Status status = Status::Silent;
        DecodedReply reply;
        int tries = 0;
        QByteArray lastBytes;  // what the last try received
        int exceptionCode = 0; // Status::Exception
    };

    BoardSession(int baud, int timeoutMs, int retries);

    // Opens COM n or the device path of options, 8N1 at the baud rate given.
    // On failure errorString() names the device, the reason and what to do.
    bool open(const CliOptions &options);
    QString errorString() const;
    // The port as the user named it: "COM3 (/dev/ttyS2)" or the device path.
    QString deviceName() const;

    Outcome transact(RequestKind kind, const RequestFrame &request,
                     RetryRule rule = RetryRule::Always);
    // Waits ms unless interrupted first.
    void pause(int ms);

    // Ends the wait in progress and every one after it.
    void interrupt();
    bool interrupted() const { return m_interrupted; }

private slots:
    void onComm();
    void onReplyDeadline();
    void onLineQuiet();

private:
    enum class Phase { Idle, Awaiting, Settling, Done };

    Status tryOnce(RequestKind kind, const RequestFrame &request, Outcome &outcome);
    void waitForFrameGap();
    void runLoop();
    void finishTry(Status status);
    bool isException(const RequestFrame &request) const;
    QString comLabel(const QString &device) const;

    SerialControl m_port;
    ReplyMatcher m_matcher;
    int m_comPort = 0; // 0: a device path
    QString m_openedDevice;
    int m_baud;
    int m_timeoutMs;
    int m_retries;

    QTimer m_replyDeadline;
    QTimer m_lineQuiet;
    QEventLoop *m_loop = nullptr;
    bool m_interrupted = false;

    Phase m_phase = Phase::Idle;
    Status m_tryStatus = Status::Silent;
    RequestFrame m_request{};
    QByteArray m_received;
    DecodedReply m_accepted;

    // When the line last carried a byte: the end of our request on the wire, or
    // the last byte received.
    QElapsedTimer m_clock;
    qint64 m_lineBusyUntilUs = 0;
};

} // namespace envpanel
