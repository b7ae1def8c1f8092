/*
 * Puts one SerialControl behind the Transport interface: calls go down to the control, and its
 * OnComm events come back up through onComm() as signals. Received bytes leave by two ways, a
 * receive event or handOverWaiting(), and both take them with input(). A failed write leaves its
 * own message in m_writeError, which hides the control's error text until the next open().
 */
#include "link/SerialTransport.h"

namespace envpanel {

// onComm() passes the control's codes on unchanged, so a listener comparing with deviceGoneEvent
// depends on the two numbers being equal. Changing just one stops the build.
static_assert(Transport::deviceGoneEvent == SerialControl::EvDeviceGone);

SerialTransport::SerialTransport(QObject *parent)
    : Transport(parent)
{
    // Input() takes everything buffered, and short replies are handed over
    // once the line falls quiet.
    m_control.setInputLen(0);
    m_control.setReceiveTimeout(true);
    connect(&m_control, &SerialControl::OnComm, this, &SerialTransport::onComm);
}

bool SerialTransport::setCommPort(int n)
{
    return m_control.setCommPort(n);
}

int SerialTransport::commPort() const
{
    return m_control.commPort();
}

// The path is remembered only once the control has taken it, so a refused path does not change
// name().
bool SerialTransport::setDevicePath(const QString &path)
{
    if (!m_control.setDevicePath(path))
        return false;
    m_devicePath = path;
    return true;
}

bool SerialTransport::setSettings(const QString &settings)
{
    return m_control.setSettings(settings);
}

QString SerialTransport::settings() const
{
    return m_control.settings();
}

QString SerialTransport::deviceName() const
{
    return m_control.deviceName();
}

SerialTransport::OpenFailure SerialTransport::openFailure() const
{
    return m_control.openFailure();
}

QString SerialTransport::failedDevice() const
{
    return m_control.failedDevice();
}

QString SerialTransport::permittedGroup() const
{
    return m_control.permittedGroup();
}

QString SerialTransport::failureReason() const
{
    return m_control.failureReason();
}

// The old write error is cleared first; otherwise errorString() would return it in place of the
// reason this open failed.
bool SerialTransport::open()
{
    m_writeError.clear();
    return m_control.setPortOpen(true);
}

void SerialTransport::close()
{
    m_control.setPortOpen(false);
}

bool SerialTransport::isOpen() const
{
    return m_control.portOpen();
}

bool SerialTransport::write(const QByteArray &frame)
{
    if (m_control.output(frame))
        return true;
    // The text is made at the moment of failure, while the control still tells whether the port
    // was closed or the write itself failed.
    m_writeError = m_control.portOpen() ? tr("Cannot write to %1").arg(m_control.deviceName())
                                        : tr("%1 is not open").arg(m_control.deviceName());
    return false;
}

void SerialTransport::setReceiveThreshold(int bytes)
{
    m_control.setRThreshold(bytes);
}

void SerialTransport::discardInput()
{
    m_control.setInBufferCount(0);
}

// Does nothing on a closed port, and an empty read raises no signal, so received() from here
// carries at least one byte.
void SerialTransport::handOverWaiting()
{
    // Input() reads what the port holds, not only what the control buffered.
    if (!m_control.portOpen())
        return;
    const QByteArray bytes = m_control.input();
    if (!bytes.isEmpty())
        emit received(bytes);
}

int SerialTransport::baudRate() const
{
    return m_control.baudRate();
}

QString SerialTransport::name() const
{
    if (!m_devicePath.isEmpty())
        return m_devicePath;
    return QStringLiteral("COM%1 (%2)").arg(m_control.commPort()).arg(m_control.deviceName());
}

QString SerialTransport::errorString() const
{
    return m_writeError.isEmpty() ? m_control.errorString() : m_writeError;
}

// A receive event ends in received() alone, or in nothing when no bytes are left, and is not
// repeated as lineEvent(). Other codes go out as lineEvent(), and for a vanished device that comes
// before lost(), the order Transport promises.
void SerialTransport::onComm()
{
    const int event = m_control.commEvent();
    if (event == SerialControl::EvReceive) {
        const QByteArray bytes = m_control.input();
        if (!bytes.isEmpty())
            emit received(bytes);
        return;
    }
    emit lineEvent(event);
    if (event == SerialControl::EvDeviceGone)
        emit lost();
}

} // namespace envpanel
