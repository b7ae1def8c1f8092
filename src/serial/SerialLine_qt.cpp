#include "serial/SerialLine.h"

#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace envpanel {

struct SerialLine::Private {
    QSerialPort port;
    QString device;
    LineCounters counters;
    // A close of our own raises no error and no gone().
    bool closing = false;

    void closeQuietly()
    {
        closing = true;
        port.close();
        closing = false;
    }
};

namespace {

QSerialPort::Parity qtParity(SerialSettings::Parity parity)
{
    switch (parity) {
    case SerialSettings::Parity::None: return QSerialPort::NoParity;
    case SerialSettings::Parity::Even: return QSerialPort::EvenParity;
    case SerialSettings::Parity::Odd: return QSerialPort::OddParity;
    case SerialSettings::Parity::Mark: return QSerialPort::MarkParity;
    case SerialSettings::Parity::Space: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

} // namespace

SerialLine::SerialLine(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    connect(&d->port, &QSerialPort::readyRead, this, &SerialLine::readyRead);
    connect(&d->port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (!d->port.isOpen() || d->closing)
            return;
        if (error == QSerialPort::ReadError || error == QSerialPort::WriteError) {
            // A hung-up terminal can report a plain read error while its read
            // notifier keeps firing; the descriptor says whether the other end is gone.
            pollfd p{int(d->port.handle()), POLLIN | POLLOUT, 0};
            if (!(::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))))
                return;
        } else if (error != QSerialPort::ResourceError) {
            return;
        }
        d->closeQuietly();
        emit gone();
    });
}

SerialLine::~SerialLine()
{
    // Nothing is reported any more; just let go of the device and its lock.
    disconnect(&d->port, nullptr, this, nullptr);
    if (d->port.isOpen())
        d->port.close();
}

bool SerialLine::open(const QString &path, const SerialSettings &settings, OpenDiagnosis *failure)
{
    // Two links to one device must meet at one lock file, which QSerialPort
    // names after the device it is given.
    const QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty()) {
        *failure = diagnoseOpenFailure(path, OpenRefusal::NotFound, {});
        return false;
    }
    d->port.setPortName(device);
    d->port.setBaudRate(settings.baudRate);
    d->port.setParity(qtParity(settings.parity));
    d->port.setDataBits(QSerialPort::DataBits(settings.dataBits));
    // termios has no 1.5 stop bits; a UART set to two gives 1.5 at five data bits.
    d->port.setStopBits(settings.stopBits == SerialSettings::StopBits::One ? QSerialPort::OneStop : QSerialPort::TwoStop);
    d->port.setFlowControl(QSerialPort::NoFlowControl);

    if (!d->port.open(QIODevice::ReadWrite)) {
        const OpenRefusal refusal = d->port.error() == QSerialPort::DeviceNotFoundError ? OpenRefusal::NotFound
            : d->port.error() == QSerialPort::PermissionError                          ? OpenRefusal::Refused
                                                                                       : OpenRefusal::Other;
        *failure = diagnoseOpenFailure(device, refusal, d->port.errorString());
        return false;
    }
    // The lock serial programs share besides Qt's lock file: an exclusive flock
    // on the device itself. The exclusive mode Qt sets does not stop root.
    if (::flock(int(d->port.handle()), LOCK_EX | LOCK_NB) != 0) {
        d->closeQuietly();
        *failure = inUseFailure(device);
        return false;
    }
    d->device = device;
    d->counters.start(d->port.handle());
    return true;
}

void SerialLine::close()
{
    if (d->port.isOpen())
        d->closeQuietly();
}

bool SerialLine::isOpen() const
{
    return d->port.isOpen();
}

QString SerialLine::device() const
{
    return d->device;
}

void SerialLine::takeIn()
{
    // The read comes through readyRead; a port with nothing waiting reports a
    // time-out, which is no fault.
    if (!d->port.isOpen())
        return;
    // Asked first of the descriptor itself: a wait that finds nothing sets and
    // clears QSerialPort's time-out error, whose texts it translates each time.
    pollfd p{int(d->port.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && !d->port.waitForReadyRead(0) && d->port.error() == QSerialPort::TimeoutError)
        d->port.clearError();
    // Called while the port is still announcing a batch, it keeps the new bytes
    // to itself: they are announced here.
    if (d->port.bytesAvailable() > 0)
        emit readyRead();
}

QByteArray SerialLine::readAll()
{
    // What QSerialPort holds, in one piece of its size: readAll() grows a
    // buffer chunk by chunk and shrinks it again.
    const qint64 held = d->port.bytesAvailable();
    return held > 0 ? d->port.read(held) : QByteArray();
}

bool SerialLine::quietAfterRead() const
{
    // QSerialPort hands bytes over as they come; the receive buffer's timer
    // measures the silence.
    return false;
}

LineErrors SerialLine::takeLineErrors()
{
    return d->counters.read(d->port.handle());
}

bool SerialLine::write(const QByteArray &bytes)
{
    if (!d->port.isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    qsizetype sent = 0;
    // Straight to the driver when nothing waits before it: a frame handed to
    // QSerialPort arms its write notifier, which wakes the event loop once more
    // only to find the frame gone. Whatever the driver does not take, and any
    // failure, goes the usual way, where errors are reported.
    if (d->port.bytesToWrite() == 0) {
        for (;;) {
            const ssize_t n = ::write(int(d->port.handle()), bytes.constData() + sent, size_t(bytes.size() - sent));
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
    const QByteArray rest = sent ? bytes.mid(sent) : bytes;
    if (d->port.write(rest) != rest.size())
        return false;
    // Out now, not on the next pass of the event loop after a repaint.
    d->port.flush();
    return true;
}

void SerialLine::discardInput()
{
    // What QSerialPort has read and what the driver still holds.
    if (d->port.isOpen()) {
        if (d->port.bytesAvailable() > 0)
            d->port.readAll();
        d->port.clear(QSerialPort::Input);
    }
}

void SerialLine::discardOutput()
{
    if (d->port.isOpen())
        d->port.clear(QSerialPort::Output);
}

} // namespace envpanel
