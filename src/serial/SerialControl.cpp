#include "serial/SerialControl.h"

#include "serial/ComPortNames.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace envpanel {

namespace {

// A flood of line errors must not grow the queue without bound: past this many
// undelivered events, one of a kind already waiting adds nothing.
constexpr qsizetype pendingEventLimit = 64;

struct ParsedSettings {
    qint32 baudRate = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QString text;
};

bool parseSettings(const QString &settings, ParsedSettings *out)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;

    bool ok = false;
    const int rate = parts[0].trimmed().toInt(&ok);
    if (!ok || rate < 50 || rate > 4000000)
        return false;
    out->baudRate = rate;

    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        out->parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        out->parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        out->parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        out->parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        out->parity = QSerialPort::SpaceParity;
    else
        return false;

    const QString data = parts[2].trimmed();
    if (data == QLatin1String("5"))
        out->dataBits = QSerialPort::Data5;
    else if (data == QLatin1String("6"))
        out->dataBits = QSerialPort::Data6;
    else if (data == QLatin1String("7"))
        out->dataBits = QSerialPort::Data7;
    else if (data == QLatin1String("8"))
        out->dataBits = QSerialPort::Data8;
    else
        return false;

    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        out->stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        out->stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        out->stopBits = QSerialPort::TwoStop;
    else
        return false;

    out->text = QStringLiteral("%1,%2,%3,%4").arg(rate).arg(parity, data, stop);
    return true;
}

} // namespace

SerialControl::SerialControl(QObject *parent)
    : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialControl::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialControl::onErrorOccurred);
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &SerialControl::onLineQuiet);
}

SerialControl::~SerialControl()
{
    // Nothing is delivered any more; just let go of the device and its lock.
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen())
        m_port.close();
}

bool SerialControl::setCommPort(int n)
{
    if (m_port.isOpen() || n < 1 || n > 25)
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
    if (m_port.isOpen())
        return false;
    m_devicePath = path;
    return true;
}

bool SerialControl::setSettings(const QString &settings)
{
    if (m_port.isOpen())
        return false;
    ParsedSettings parsed;
    if (!parseSettings(settings, &parsed))
        return false;
    m_baudRate = parsed.baudRate;
    m_parity = parsed.parity;
    m_dataBits = parsed.dataBits;
    m_stopBits = parsed.stopBits;
    m_settings = parsed.text;
    return true;
}

QString SerialControl::settings() const
{
    return m_settings;
}

bool SerialControl::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen()) {
            m_closing = true;
            m_port.close();
            m_closing = false;
        }
        m_inBuffer.clear();
        m_quiet.stop();
        m_quietDue = false;
        return true;
    }
    if (m_port.isOpen())
        return true;

    const QString path = m_devicePath.isEmpty() ? ComPortNames::deviceFor(m_commPort) : m_devicePath;
#ifdef Q_OS_WIN
    const QString device = path;
#else
    // Two links to one device must meet at one lock file, which QSerialPort
    // names after the device it is given.
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty()) {
        m_openFailure = OpenFailure::NoDevice;
        m_failedDevice = path;
        m_errorString = tr("%1 does not exist").arg(path);
        return false;
    }
#endif

    m_port.setPortName(device);
    m_port.setBaudRate(m_baudRate);
    m_port.setParity(m_parity);
    m_port.setDataBits(m_dataBits);
#ifdef Q_OS_WIN
    m_port.setStopBits(m_stopBits);
#else
    // termios has no 1.5 stop bits; a UART set to two gives 1.5 at five data bits.
    m_port.setStopBits(m_stopBits == QSerialPort::OneAndHalfStop ? QSerialPort::TwoStop : m_stopBits);
#endif
    m_port.setFlowControl(QSerialPort::NoFlowControl);

    if (!m_port.open(QIODevice::ReadWrite)) {
        m_failedDevice = device;
        m_errorString = openFailureText(device);
        return false;
    }
#ifdef Q_OS_UNIX
    // The lock serial programs share besides Qt's lock file: an exclusive flock
    // on the device itself. The exclusive mode Qt sets does not stop root.
    if (::flock(int(m_port.handle()), LOCK_EX | LOCK_NB) != 0) {
        m_closing = true;
        m_port.close();
        m_closing = false;
        m_failedDevice = device;
        m_errorString = inUseText(device);
        return false;
    }
#endif
    m_openDevice = device;
    m_openFailure = OpenFailure::None;
    m_holder = {};
    m_failedDevice.clear();
    m_permittedGroup.clear();
    m_errorString.clear();
    m_inBuffer.clear();
    readLineCounters(false);
    return true;
}

QString SerialControl::openFailureText(const QString &device)
{
    m_permittedGroup.clear();
    m_failureReason = m_port.errorString();
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        m_openFailure = OpenFailure::NoDevice;
        return tr("%1 does not exist").arg(device);
    case QSerialPort::PermissionError: {
        // Qt reports a busy device, a taken lock and a refused open alike; the
        // access check tells the user which one to fix.
#ifdef Q_OS_UNIX
        const QByteArray native = QFile::encodeName(device);
        if (::access(native.constData(), R_OK | W_OK) != 0) {
            m_openFailure = OpenFailure::NoPermission;
            m_permittedGroup = groupThatMayOpen(QFileInfo(device));
            if (m_permittedGroup.isEmpty())
                return tr("Permission denied: only %1 may open %2").arg(QFileInfo(device).owner(), device);
            return tr("Permission denied: you may not open %1; join the %2 group").arg(device, m_permittedGroup);
        }
#endif
        return inUseText(device);
    }
    default:
        m_openFailure = OpenFailure::Other;
        return tr("Cannot open %1: %2").arg(device, m_failureReason);
    }
}

QString SerialControl::inUseText(const QString &device)
{
    m_openFailure = OpenFailure::InUse;
    m_holder = findPortHolder(device);
    if (m_holder.pid == 0)
        return tr("%1 is in use by another program").arg(device);
    return tr("%1 is in use by another program: %2 (pid %3)").arg(device, m_holder.name).arg(m_holder.pid);
}

QString SerialControl::groupThatMayOpen(const QFileInfo &device)
{
    // Joining a group helps only where the group may read and write; a device
    // such as root:root 0600 is its owner's alone.
    const QFile::Permissions both = QFile::ReadGroup | QFile::WriteGroup;
    if ((device.permissions() & both) != both)
        return {};
    return device.group();
}

bool SerialControl::portOpen() const
{
    return m_port.isOpen();
}

QString SerialControl::errorString() const
{
    return m_errorString;
}

QString SerialControl::deviceName() const
{
    if (m_port.isOpen())
        return m_openDevice;
    return m_devicePath.isEmpty() ? ComPortNames::deviceFor(m_commPort) : m_devicePath;
}

void SerialControl::setInputLen(int len)
{
    m_inputLen = qMax(0, len);
}

void SerialControl::setInBufferCount(int n)
{
    if (n != 0)
        return;
    m_inBuffer.clear();
    m_quiet.stop();
    m_quietDue = false;
    // Also what QSerialPort has read and what the driver still holds: a late
    // reply to an earlier request must not be taken for the next one.
    if (m_port.isOpen()) {
        m_port.readAll();
        m_port.clear(QSerialPort::Input);
    }
}

int SerialControl::inBufferCount() const
{
    return int(m_inBuffer.size());
}

void SerialControl::setOutBufferCount(int n)
{
    if (n == 0 && m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

void SerialControl::setRThreshold(int n)
{
    m_rThreshold = qMax(0, n);
}

int SerialControl::rThreshold() const
{
    return m_rThreshold;
}

void SerialControl::setReceiveTimeout(bool on)
{
    m_receiveTimeout = on;
    if (!on) {
        m_quiet.stop();
        m_quietDue = false;
    }
}

qint64 SerialControl::silentIntervalUs() const
{
    if (m_baudRate > 19200)
        return 1750;
    // In half bits, for the 1.5 stop bits: start, data, parity, stop.
    int halfBits = 2 * (1 + int(m_dataBits)) + (m_parity == QSerialPort::NoParity ? 0 : 2);
    halfBits += m_stopBits == QSerialPort::OneStop ? 2 : m_stopBits == QSerialPort::TwoStop ? 4 : 3;
    // 3.5 characters: 7 half characters.
    return (qint64(7) * halfBits * 1'000'000 / 4 + m_baudRate - 1) / m_baudRate;
}

QByteArray SerialControl::input()
{
    // Bytes that came in after the event was raised are buffered too: the
    // discard that follows a read must not take the rest of a reply with it.
    // The read comes through readyRead into the buffer; a port with nothing
    // waiting reports a time-out, which is no fault.
    if (m_port.isOpen() && !m_port.waitForReadyRead(0) && m_port.error() == QSerialPort::TimeoutError)
        m_port.clearError();
    if (m_inputLen <= 0 || m_inputLen >= m_inBuffer.size()) {
        QByteArray all;
        all.swap(m_inBuffer);
        m_quietDue = false;
        return all;
    }
    const QByteArray head = m_inBuffer.left(m_inputLen);
    m_inBuffer.remove(0, m_inputLen);
    return head;
}

bool SerialControl::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    // Straight to the driver when nothing waits before it: a frame handed to
    // QSerialPort arms its write notifier, which wakes the event loop once more
    // only to find the frame gone. Whatever the driver does not take, and any
    // failure, goes the usual way, where errors are reported.
    if (m_port.bytesToWrite() == 0) {
        for (;;) {
            const ssize_t n = ::write(int(m_port.handle()), bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n > 0)
                sent += n;
            if (sent == bytes.size())
                return true;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
        }
    }
#endif
    const QByteArray rest = sent ? bytes.mid(sent) : bytes;
    if (m_port.write(rest) != rest.size())
        return false;
    // Out now, not on the next pass of the event loop after a repaint.
    m_port.flush();
    return true;
}

int SerialControl::commEvent() const
{
    return m_commEvent;
}

void SerialControl::onReadyRead()
{
    const QByteArray batch = m_port.readAll();
    if (batch.isEmpty())
        return;
    const qsizetype room = bufferLimit - m_inBuffer.size();
    const bool overflow = batch.size() > room;
    m_inBuffer.append(batch.constData(), overflow ? room : batch.size());

    readLineCounters(true);
    // Every batch starts the quiet interval anew; the bytes it leaves short of
    // the threshold are handed over when no more come.
    m_quietDue = false;
    if (m_receiveTimeout && m_rThreshold > 0 && m_inBuffer.size() < m_rThreshold)
        m_quiet.start(std::chrono::milliseconds((silentIntervalUs() + 999) / 1000));
    else
        m_quiet.stop();
    if (receiveDue())
        raiseEvent(EvReceive);
    if (overflow)
        raiseEvent(EvRxOver);
}

void SerialControl::onLineQuiet()
{
    if (!m_receiveTimeout || m_inBuffer.isEmpty())
        return;
    m_quietDue = true;
    if (receiveDue())
        raiseEvent(EvReceive);
}

void SerialControl::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (!m_port.isOpen() || m_closing)
        return;
    switch (error) {
    case QSerialPort::ResourceError:
        closeGoneDevice();
        break;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError: {
#ifdef Q_OS_UNIX
        // A hung-up terminal can report a plain read error while its read
        // notifier keeps firing; the descriptor says whether the other end is gone.
        pollfd p{int(m_port.handle()), POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            closeGoneDevice();
#endif
        break;
    }
    default:
        break;
    }
}

void SerialControl::closeGoneDevice()
{
    m_closing = true;
    m_port.close();
    m_closing = false;
    m_inBuffer.clear();
    m_quiet.stop();
    m_quietDue = false;
    raiseEvent(EvDeviceGone);
}

void SerialControl::readLineCounters(bool report)
{
#ifdef Q_OS_LINUX
    if (report && !m_hasLineCounters)
        return;
    serial_icounter_struct counts{};
    m_hasLineCounters = ::ioctl(int(m_port.handle()), TIOCGICOUNT, &counts) == 0;
    if (!m_hasLineCounters)
        return;
    // The driver only counts up; any change since the last batch is a new error.
    if (report) {
        if (counts.frame != m_frameErrors)
            raiseEvent(EvFrame);
        if (counts.parity != m_parityErrors)
            raiseEvent(EvRxParity);
        if (counts.brk != m_breaks)
            raiseEvent(EvBreak);
        if (counts.overrun != m_overruns || counts.buf_overrun != m_bufferOverruns)
            raiseEvent(EvOverrun);
    }
    m_frameErrors = counts.frame;
    m_parityErrors = counts.parity;
    m_breaks = counts.brk;
    m_overruns = counts.overrun;
    m_bufferOverruns = counts.buf_overrun;
#else
    Q_UNUSED(report);
#endif
}

bool SerialControl::receiveDue() const
{
    return m_rThreshold > 0
        && (m_inBuffer.size() >= m_rThreshold || (m_quietDue && !m_inBuffer.isEmpty()));
}

void SerialControl::raiseEvent(Event event)
{
    // One waiting receive event stands for every batch that came before it.
    if (event == EvReceive && m_pendingEvents.contains(EvReceive))
        return;
    if (m_pendingEvents.size() >= pendingEventLimit && m_pendingEvents.contains(event))
        return;
    m_pendingEvents.append(event);
    // Never from inside the handler: the next delivery is queued when it returns.
    if (!m_deliveryQueued && !m_delivering) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, &SerialControl::deliverNextEvent, Qt::QueuedConnection);
    }
}

void SerialControl::deliverNextEvent()
{
    m_deliveryQueued = false;
    while (!m_pendingEvents.isEmpty()) {
        const Event event = m_pendingEvents.takeFirst();
        // The handler of an earlier event may have taken the bytes or moved the
        // threshold since this one was raised.
        if (event == EvReceive && !receiveDue())
            continue;

        m_commEvent = event;
        m_delivering = true;
        const QPointer<SerialControl> alive(this);
        emit OnComm();
        if (!alive)
            return;
        m_delivering = false;
        break;
    }
    if (!m_pendingEvents.isEmpty() && !m_deliveryQueued) {
        m_deliveryQueued = true;
        QMetaObject::invokeMethod(this, &SerialControl::deliverNextEvent, Qt::QueuedConnection);
    }
}

} // namespace envpanel
