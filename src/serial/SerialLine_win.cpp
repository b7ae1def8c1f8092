#include "serial/SerialLine.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace envpanel {

namespace {

constexpr DWORD readSize = 4096;

// Every COM port by its device name, which COM10 and above need.
std::wstring deviceName(const QString &path)
{
    static const QRegularExpression com(QStringLiteral("^COM[1-9][0-9]*$"), QRegularExpression::CaseInsensitiveOption);
    const QString name = com.match(path).hasMatch() ? QStringLiteral("\\\\.\\") + path : path;
    return name.toStdWString();
}

BYTE parityOf(SerialSettings::Parity parity)
{
    switch (parity) {
    case SerialSettings::Parity::None: return NOPARITY;
    case SerialSettings::Parity::Even: return EVENPARITY;
    case SerialSettings::Parity::Odd: return ODDPARITY;
    case SerialSettings::Parity::Mark: return MARKPARITY;
    case SerialSettings::Parity::Space: return SPACEPARITY;
    }
    return NOPARITY;
}

BYTE stopBitsOf(SerialSettings::StopBits stopBits)
{
    switch (stopBits) {
    case SerialSettings::StopBits::One: return ONESTOPBIT;
    case SerialSettings::StopBits::OneAndHalf: return ONE5STOPBITS;
    case SerialSettings::StopBits::Two: return TWOSTOPBITS;
    }
    return ONESTOPBIT;
}

OpenRefusal refusalOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return OpenRefusal::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return OpenRefusal::Refused;
    default:
        return OpenRefusal::Other;
    }
}

} // namespace

struct SerialLine::Private {
    SerialLine *q = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Held while open: see open().
    HANDLE lock = nullptr;
    QString device;
    LineCounters counters;
    std::thread reader;
    std::atomic<bool> stopping = false;
    // One event for the reader's reads, one for the writes.
    HANDLE readDone = nullptr;
    HANDLE writeDone = nullptr;
    // Set by close(). Cancelling the read alone missed a read the reader had
    // not issued yet: that read then waited for a byte that never came, and
    // the close with it.
    HANDLE stopRequested = nullptr;

    // What the reader has read and the main thread not yet taken.
    std::mutex mutex;
    QByteArray received;
    LineErrors errors;
    // The last read ended with the line quiet after its bytes; and so did the
    // bytes readAll() handed over last.
    bool quiet = false;
    bool quietAfterRead = false;
    bool posted = false;

    bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }

    bool configure(const SerialSettings &settings)
    {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!::GetCommState(handle, &dcb))
            return false;
        dcb.BaudRate = DWORD(settings.baudRate);
        dcb.ByteSize = BYTE(settings.dataBits);
        dcb.Parity = parityOf(settings.parity);
        dcb.StopBits = stopBitsOf(settings.stopBits);
        dcb.fBinary = TRUE;
        dcb.fParity = settings.parity != SerialSettings::Parity::None;
        // No flow control: a byte goes over the line as it is.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!::SetCommState(handle, &dcb))
            return false;
        // A read waits for a first byte as long as it takes, and ends once the
        // line has been quiet for the silent interval after one: the receive
        // time-out that ends a short frame.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = DWORD((settings.silentIntervalUs() + 999) / 1000);
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 0;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = 2000;
        return ::SetCommTimeouts(handle, &timeouts) != 0;
    }

    // Waits for the operation on the handle to end; false when it failed.
    bool finish(BOOL started, OVERLAPPED *operation, DWORD *n)
    {
        if (!started && ::GetLastError() != ERROR_IO_PENDING)
            return false;
        return ::GetOverlappedResult(handle, operation, n, TRUE) != 0;
    }

    // The reader thread. The handle is opened for overlapped operations, so that
    // a write need not wait for a read to end, and a close can cancel the read
    // at once; each read is still waited for here, one after the other.
    void read()
    {
        char buffer[readSize];
        while (!stopping) {
            OVERLAPPED operation{};
            operation.hEvent = readDone;
            DWORD n = 0;
            const BOOL started = ::ReadFile(handle, buffer, readSize, nullptr, &operation);
            if (started || ::GetLastError() == ERROR_IO_PENDING) {
                const HANDLE events[] = {readDone, stopRequested};
                if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    // The read is over before its buffer goes.
                    ::CancelIoEx(handle, &operation);
                    ::GetOverlappedResult(handle, &operation, &n, TRUE);
                    return;
                }
            }
            if (!finish(started, &operation, &n)) {
                // A removed adapter: the line is gone.
                if (!stopping)
                    QMetaObject::invokeMethod(q, [this] { lost(); }, Qt::QueuedConnection);
                return;
            }
            if (n == 0)
                continue;
            const LineErrors seen = counters.read(qintptr(handle));
            const std::lock_guard guard(mutex);
            received.append(buffer, qsizetype(n));
            // Short of a full buffer, the read ended on the silent interval.
            quiet = n < readSize;
            errors.frame |= seen.frame;
            errors.parity |= seen.parity;
            errors.brk |= seen.brk;
            errors.overrun |= seen.overrun;
            if (!posted) {
                posted = true;
                QMetaObject::invokeMethod(q, [this] { handOver(); }, Qt::QueuedConnection);
            }
        }
    }

    // In the main thread: what the reader read is there to take.
    void handOver()
    {
        {
            const std::lock_guard guard(mutex);
            posted = false;
            if (received.isEmpty())
                return;
        }
        emit q->readyRead();
    }

    void lost()
    {
        if (!isOpen())
            return;
        close();
        emit q->gone();
    }

    void releaseLock()
    {
        if (lock)
            ::CloseHandle(lock);
        lock = nullptr;
    }

    void close()
    {
        stopping = true;
        if (stopRequested)
            ::SetEvent(stopRequested);
        ::CancelIoEx(handle, nullptr);
        if (reader.joinable())
            reader.join();
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        for (HANDLE *event : {&readDone, &writeDone, &stopRequested}) {
            if (*event)
                ::CloseHandle(*event);
            *event = nullptr;
        }
        releaseLock();
        const std::lock_guard guard(mutex);
        received.clear();
        errors = {};
        quiet = false;
    }
};

SerialLine::SerialLine(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->q = this;
}

SerialLine::~SerialLine()
{
    if (d->isOpen())
        d->close();
}

bool SerialLine::open(const QString &path, const SerialSettings &settings, OpenDiagnosis *failure)
{
    // Windows opens a COM port once at a time: the open is the lock. Wine lets
    // a second program open it too, so the port's name is taken as well.
    const QString name = path.startsWith(QLatin1String("\\\\.\\")) ? path.mid(4) : path;
    d->lock = ::CreateMutexW(nullptr, FALSE, (QStringLiteral("Local\\envpanel-port-") + name.toUpper()).toStdWString().c_str());
    if (d->lock && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        d->releaseLock();
        *failure = inUseFailure(path);
        return false;
    }
    const HANDLE handle = ::CreateFileW(deviceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        d->releaseLock();
        *failure = diagnoseOpenFailure(path, refusalOf(error), qt_error_string(int(error)));
        return false;
    }
    d->handle = handle;
    if (!d->configure(settings)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        d->handle = INVALID_HANDLE_VALUE;
        d->releaseLock();
        *failure = diagnoseOpenFailure(path, OpenRefusal::Other, qt_error_string(int(error)));
        return false;
    }
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    d->readDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->writeDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->stopRequested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    d->device = path;
    d->counters.start(qintptr(handle));
    d->stopping = false;
    d->reader = std::thread([this] { d->read(); });
    return true;
}

void SerialLine::close()
{
    if (d->isOpen())
        d->close();
}

bool SerialLine::isOpen() const
{
    return d->isOpen();
}

QString SerialLine::device() const
{
    return d->device;
}

void SerialLine::takeIn()
{
    bool waiting = false;
    {
        const std::lock_guard guard(d->mutex);
        waiting = !d->received.isEmpty();
    }
    if (waiting)
        emit readyRead();
}

QByteArray SerialLine::readAll()
{
    const std::lock_guard guard(d->mutex);
    QByteArray all;
    all.swap(d->received);
    d->quietAfterRead = d->quiet;
    d->quiet = false;
    return all;
}

bool SerialLine::quietAfterRead() const
{
    return d->quietAfterRead;
}

LineErrors SerialLine::takeLineErrors()
{
    const std::lock_guard guard(d->mutex);
    return std::exchange(d->errors, LineErrors{});
}

bool SerialLine::write(const QByteArray &bytes)
{
    if (!d->isOpen())
        return false;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        OVERLAPPED operation{};
        operation.hEvent = d->writeDone;
        DWORD n = 0;
        const BOOL started = ::WriteFile(d->handle, bytes.constData() + sent, DWORD(bytes.size() - sent), nullptr, &operation);
        if (!d->finish(started, &operation, &n) || n == 0)
            return false;
        sent += qsizetype(n);
    }
    return true;
}

void SerialLine::discardInput()
{
    if (!d->isOpen())
        return;
    ::PurgeComm(d->handle, PURGE_RXCLEAR);
    const std::lock_guard guard(d->mutex);
    d->received.clear();
}

void SerialLine::discardOutput()
{
    if (d->isOpen())
        ::PurgeComm(d->handle, PURGE_TXCLEAR);
}

} // namespace envpanel
