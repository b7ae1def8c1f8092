#pragma once

#include <QByteArray>
#include <QString>

namespace envpanel {

// A serial device opened with plain POSIX calls, raw, for tests that talk to a
// board byte by byte (frames that libmodbus does not know).
class SerialDevice
{
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;

    bool open(const QString &path, int baud = 9600);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool write(const QByteArray &bytes);
    // Waits up to timeoutMs for at least minBytes; returns what arrived by then.
    QByteArray read(int minBytes, int timeoutMs);
    // Writes request, then reads as read() does.
    QByteArray exchange(const QByteArray &request, int minBytes, int timeoutMs);
    // True when the other end goes away (hang-up or end of file) within timeoutMs.
    bool waitForHangUp(int timeoutMs);

private:
    int m_fd = -1;
};

} // namespace envpanel
