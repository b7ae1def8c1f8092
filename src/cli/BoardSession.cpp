#include "cli/BoardSession.h"

#include "link/WireTime.h"
#include "core/Crc16.h"

#include <QEventLoop>

namespace envpanel {

namespace {

int ceilMs(qint64 us)
{
    return int((us + 999) / 1000);
}

std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

BoardSession::BoardSession(int baud, int timeoutMs, int retries)
    : m_baud(baud), m_timeoutMs(timeoutMs), m_retries(retries)
{
    m_replyDeadline.setSingleShot(true);
    m_replyDeadline.setTimerType(Qt::PreciseTimer);
    m_lineQuiet.setSingleShot(true);
    m_lineQuiet.setTimerType(Qt::PreciseTimer);
    connect(&m_replyDeadline, &QTimer::timeout, this, &BoardSession::onReplyDeadline);
    connect(&m_lineQuiet, &QTimer::timeout, this, &BoardSession::onLineQuiet);
    connect(&m_port, &SerialControl::OnComm, this, &BoardSession::onComm);
    m_clock.start();
}

bool BoardSession::open(const CliOptions &options)
{
    m_comPort = options.devicePath.empty() ? options.comPort : 0;
    if (options.devicePath.empty())
        m_port.setCommPort(options.comPort);
    else
        m_port.setDevicePath(QString::fromStdString(options.devicePath));
    m_port.setSettings(QStringLiteral("%1,N,8,1").arg(m_baud));
    m_port.setInputLen(0);
    // Every batch of bytes is looked at as it comes.
    m_port.setRThreshold(1);
    if (!m_port.setPortOpen(true))
        return false;
    // A device that goes away is named as it was opened.
    m_openedDevice = m_port.deviceName();
    return true;
}

QString BoardSession::errorString() const
{
    QString text = m_port.errorString();
    const QString device = m_port.failedDevice().isEmpty() ? m_port.deviceName() : m_port.failedDevice();
    if (m_comPort > 0)
        text.replace(device, comLabel(device));
    return text;
}

QString BoardSession::deviceName() const
{
    const QString device = m_openedDevice.isEmpty() ? m_port.deviceName() : m_openedDevice;
    return m_comPort > 0 ? comLabel(device) : device;
}

QString BoardSession::comLabel(const QString &device) const
{
    // The user named COM n: every message says which device that is.
    return QStringLiteral("COM%1 (%2)").arg(m_comPort).arg(device);
}

BoardSession::Outcome BoardSession::transact(RequestKind kind, const RequestFrame &request,
                                             RetryRule rule)
{
    Outcome outcome;
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        outcome.tries = attempt + 1;
        outcome.status = tryOnce(kind, request, outcome);
        switch (outcome.status) {
        case Status::Silent:
            if (rule == RetryRule::UnlessSilent)
                return outcome;
            break;
        case Status::Garbled:
            break;
        default:
            // A reply, the board's refusal, a lost port or a stop: sending again changes nothing.
            return outcome;
        }
    }
    return outcome;
}

BoardSession::Status BoardSession::tryOnce(RequestKind kind, const RequestFrame &request,
                                           Outcome &outcome)
{
    waitForFrameGap();
    if (m_interrupted)
        return Status::Interrupted;
    if (!m_port.portOpen())
        return Status::PortLost;

    // A late answer to an earlier request must not be taken for this one.
    m_port.setInBufferCount(0);
    m_received.clear();
    m_accepted = DecodedReply{};
    m_request = request;
    m_matcher.expect(kind, request);
    m_phase = Phase::Awaiting;
    const QByteArray frame(reinterpret_cast<const char *>(request.data()), qsizetype(request.size()));
    if (!m_port.output(frame)) {
        m_phase = Phase::Idle;
        m_matcher.clear();
        return Status::PortLost;
    }
    const qint64 sentAt = m_clock.nsecsElapsed() / 1000;
    m_lineBusyUntilUs = sentAt + wireTimeUs(int(request.size()), m_baud);
    m_replyDeadline.start(ceilMs(replyWaitUs(int(request.size()), m_matcher.replyLength(), m_baud, m_timeoutMs)));

    runLoop();

    m_replyDeadline.stop();
    m_lineQuiet.stop();
    m_matcher.clear();
    outcome.lastBytes = m_received;
    const bool finished = m_phase == Phase::Done;
    m_phase = Phase::Idle;
    if (!finished)
        return Status::Interrupted;
    if (m_tryStatus == Status::Accepted)
        outcome.reply = m_accepted;
    if (m_tryStatus == Status::Exception)
        outcome.exceptionCode = std::uint8_t(m_received.at(m_received.size() - 3));
    return m_tryStatus;
}

void BoardSession::waitForFrameGap()
{
    // The next request goes out only after the silence that ends a frame.
    for (;;) {
        const qint64 now = m_clock.nsecsElapsed() / 1000;
        const qint64 due = m_lineBusyUntilUs + frameGapUs(m_baud);
        if (now >= due || m_interrupted)
            return;
        pause(ceilMs(due - now));
    }
}

void BoardSession::pause(int ms)
{
    if (ms <= 0 || m_interrupted)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

void BoardSession::runLoop()
{
    if (m_interrupted)
        return;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

void BoardSession::interrupt()
{
    m_interrupted = true;
    if (m_loop)
        m_loop->quit();
}

void BoardSession::finishTry(Status status)
{
    m_tryStatus = status;
    m_phase = Phase::Done;
    m_replyDeadline.stop();
    m_lineQuiet.stop();
    if (m_loop)
        m_loop->quit();
}

void BoardSession::onComm()
{
    if (m_port.commEvent() == SerialControl::EvDeviceGone) {
        if (m_phase == Phase::Awaiting || m_phase == Phase::Settling)
            finishTry(Status::PortLost);
        return;
    }
    if (m_port.commEvent() != SerialControl::EvReceive)
        return;
    const QByteArray bytes = m_port.input();
    if (bytes.isEmpty())
        return;
    m_lineBusyUntilUs = m_clock.nsecsElapsed() / 1000;
    if (m_phase != Phase::Awaiting && m_phase != Phase::Settling)
        return; // nothing asked for: stray bytes only keep the line busy

    // Kept for the message of a failed try; a flood must not grow it without end.
    if (m_received.size() < 4096)
        m_received.append(bytes.left(4096 - m_received.size()));
    const ReplyMatcher::Outcome matched = m_matcher.feed(bytesOf(bytes));
    if (matched.verdict == ReplyMatcher::Verdict::Accepted) {
        m_accepted = matched.reply;
        finishTry(Status::Accepted);
    } else if (isException(m_request)) {
        finishTry(Status::Exception);
    } else if (matched.verdict == ReplyMatcher::Verdict::Refused || m_phase == Phase::Settling) {
        // Not the reply asked for: once the line falls quiet the board has said
        // all it will say to this request.
        m_phase = Phase::Settling;
        m_lineQuiet.start(ceilMs(frameGapUs(m_baud)));
    }
}

void BoardSession::onReplyDeadline()
{
    finishTry(m_received.isEmpty() ? Status::Silent : Status::Garbled);
}

void BoardSession::onLineQuiet()
{
    finishTry(Status::Garbled);
}

bool BoardSession::isException(const RequestFrame &request) const
{
    // The standard exception reply closes what came: address, function | 0x80,
    // code, checksum.
    constexpr qsizetype length = 5;
    if (m_received.size() < length)
        return false;
    const auto tail = bytesOf(m_received).last(length);
    return tail[0] == request[0] && tail[1] == (request[1] | 0x80) && checksumHolds(tail);
}

} // namespace envpanel
