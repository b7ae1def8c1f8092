/*
 * Joins the serial line, the receive buffer and the event queue into one control. Incoming bytes
 * go through onReadyRead() into m_receive, and what they cause is raised as events on the queue,
 * which calls deliver() to set the event code and emit OnComm; the handler then fetches the bytes
 * with input(). Port number, device path and settings are refused while the line is open, so they
 * have to be set before setPortOpen(true).
 */
#include "serial/SerialControl.h"

#include "serial/ComPortNames.h"

namespace envpanel {

SerialControl::SerialControl(QObject *parent)
    : QObject(parent)
    , m_events(
          EvReceive, [this](int event) { deliver(event); }, [this](int event) { return stillDue(event); })
{
    // The default settings need their interval passed on too, since setSettings() may not be
    // called before the port opens.
    m_receive.setSilentIntervalUs(m_settings.silentIntervalUs());
    connect(&m_line, &SerialLine::readyRead, this, &SerialControl::onReadyRead);
    connect(&m_line, &SerialLine::gone, this, &SerialControl::onLineGone);
    connect(&m_receive, &ReceiveAssembler::quietDue, this, &SerialControl::onLineQuiet);
}

SerialControl::~SerialControl() = default;

bool SerialControl::setCommPort(int n)
{
    if (m_line.isOpen() || n < 1 || n > 25)
        return false;
    m_commPort = n;
    return true;
}

int SerialControl::commPort() const
{
    return m_commPort;
}

bool SerialControl::setDevicePath(const QString &path)
{
    if (m_line.isOpen())
        return false;
    m_devicePath = path;
    return true;
}

bool SerialControl::setSettings(const QString &settings)
{
    if (m_line.isOpen())
        return false;
    // Parsed into a local first, so that a text that fails leaves both the old settings and the
    // old interval in force.
    const std::optional<SerialSettings> parsed = SerialSettings::parse(settings);
    if (!parsed)
        return false;
    m_settings = *parsed;
    m_receive.setSilentIntervalUs(m_settings.silentIntervalUs());
    return true;
}

QString SerialControl::settings() const
{
    return m_settings.text();
}

bool SerialControl::setPortOpen(bool open)
{
    if (!open) {
        m_line.close();
        // With the buffer empty, a receive event still waiting in the queue fails stillDue() and
        // is dropped.
        m_receive.clear();
        return true;
    }
    if (m_line.isOpen())
        return true;

    // A device path that was set wins over the COM number. The number is resolved anew at each
    // opening, so a changed link counts from the next one.
    const QString path = m_devicePath.isEmpty() ? ComPortNames::deviceFor(m_commPort) : m_devicePath;
    OpenDiagnosis failure;
    if (!m_line.open(path, m_settings, &failure)) {
        // Other: the last reason is kept for a message that asks for it.
        if (failure.reason.isEmpty())
            failure.reason = m_failure.reason;
        m_failure = failure;
        m_errorString = failure.text;
        return false;
    }
    m_failure = {};
    m_errorString.clear();
    m_receive.clear();
    return true;
}

bool SerialControl::portOpen() const
{
    return m_line.isOpen();
}

QString SerialControl::errorString() const
{
    return m_errorString;
}

QString SerialControl::deviceName() const
{
    if (m_line.isOpen())
        return m_line.device();
    return m_devicePath.isEmpty() ? ComPortNames::deviceFor(m_commPort) : m_devicePath;
}

void SerialControl::setInputLen(int len)
{
    // A negative length becomes 0, which makes input() take the whole buffer.
    m_inputLen = qMax(0, len);
}

void SerialControl::setInBufferCount(int n)
{
    // Only zero has an effect, as a request to empty the buffer; another count is ignored.
    if (n != 0)
        return;
    m_receive.clear();
    // Also what the system has read and still holds: a late reply to an
    // earlier request must not be taken for the next one.
    m_line.discardInput();
}

int SerialControl::inBufferCount() const
{
    return m_receive.size();
}

void SerialControl::setOutBufferCount(int n)
{
    if (n == 0)
        m_line.discardOutput();
}

void SerialControl::setRThreshold(int n)
{
    m_receive.setThreshold(n);
}

int SerialControl::rThreshold() const
{
    return m_receive.threshold();
}

qint64 SerialControl::silentIntervalUs() const
{
    return m_settings.silentIntervalUs();
}

QByteArray SerialControl::input()
{
    // Bytes that came in after the event was raised are buffered too: the
    // discard that follows a read must not take the rest of a reply with it.
    m_line.takeIn();
    return m_receive.take(m_inputLen);
}

bool SerialControl::output(const QByteArray &bytes)
{
    return m_line.write(bytes);
}

int SerialControl::commEvent() const
{
    return m_commEvent;
}

void SerialControl::onReadyRead()
{
    const QByteArray batch = m_line.readAll();
    if (batch.isEmpty())
        return;
    const bool fits = m_receive.append(batch, m_line.quietAfterRead());
    const LineErrors errors = m_line.takeLineErrors();
    // Line errors are raised ahead of the receive event, so a handler hears of a parity error
    // before it is told to fetch the bytes.
    if (errors.frame)
        raiseEvent(EvFrame);
    if (errors.parity)
        raiseEvent(EvRxParity);
    if (errors.brk)
        raiseEvent(EvBreak);
    if (errors.overrun)
        raiseEvent(EvOverrun);
    if (m_receive.due())
        raiseEvent(EvReceive);
    if (!fits)
        raiseEvent(EvRxOver);
    // In direct mode the handlers run only here, once the whole batch has been judged; one that
    // calls input() earlier would change what due() answers above. In queued mode this does
    // nothing, and delivery comes from the event loop.
    m_events.flush();
}

void SerialControl::onLineQuiet()
{
    raiseEvent(EvReceive);
    m_events.flush();
}

void SerialControl::onLineGone()
{
    // Cleared before the event is raised, so that a handler run by flush() finds no leftover bytes
    // and earlier receive events are no longer due.
    m_receive.clear();
    raiseEvent(EvDeviceGone);
    m_events.flush();
}

bool SerialControl::stillDue(int event) const
{
    // With a threshold of 8 and 8 bytes buffered, a handler that takes them all leaves due()
    // false, and a second receive event is skipped. Other events do not depend on the buffer and
    // pass.
    return event != EvReceive || m_receive.due();
}

void SerialControl::deliver(int event)
{
    // Set before the signal, because OnComm carries no argument and its handler asks commEvent()
    // for the code. Keep the emit last: the queue allows for a handler that destroys it, and
    // members could then be gone.
    m_commEvent = event;
    emit OnComm();
}

} // namespace envpanel
