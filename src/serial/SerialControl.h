#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The serial communications control: the port, its settings, a receive buffer
// with a threshold, and one event, OnComm, delivered through the event queue.
//
// Every setting but output() is accepted while the port is closed. Received
// bytes are buffered here, bounded at bufferLimit bytes; OnComm is raised with
// commEvent() == EvReceive whenever a batch of bytes arrives and the buffer then
// holds at least rThreshold() bytes (threshold above 0). Line errors, a
// buffer overflow and a device that vanishes raise OnComm with another event
// value; a vanished device reads as closed afterwards.
class SerialControl : public QObject
{
    Q_OBJECT

public:
    // Values of commEvent().
    enum Event {
        EvNone = 0,
        EvReceive = 2,
        EvBreak = 1001,
        EvFrame = 1004,
        EvOverrun = 1006,
        EvRxOver = 1008,   // receive buffer full, bytes dropped
        EvRxParity = 1009,
        EvDeviceGone = 1010, // the device went away while open; the port is now closed
    };
    Q_ENUM(Event)

    static constexpr int bufferLimit = 4096;

    explicit SerialControl(QObject *parent = nullptr);
    ~SerialControl() override;

    // COM port number 1 to 25; the device it stands for comes from ComPortNames.
    // Returns false (and changes nothing) when the port is open or n is out of range.
    bool setCommPort(int n);
    int commPort() const;

    // "rate,parity,data,stop", e.g. "9600,N,8,1". Returns false for a text that
    // does not parse or while the port is open.
    bool setSettings(const QString &settings);
    QString settings() const;

    // Opens or closes the port. An open that fails returns false and leaves the
    // operating system's reason in errorString().
    bool setPortOpen(bool open);
    bool portOpen() const;
    QString errorString() const;
    // The device path the port was (or will be) opened at.
    QString deviceName() const;

    void setInputMode(int mode);  // 1: input() yields bytes (the only mode used)
    void setInputLen(int len);    // 0: input() yields everything buffered
    void setInBufferCount(int n); // 0 discards all received bytes
    int inBufferCount() const;
    void setOutBufferCount(int n); // 0 discards pending output
    void setRThreshold(int n);
    int rThreshold() const;
    void setSThreshold(int n);

    // Takes buffered bytes (all of them with inputLen 0).
    QByteArray input();
    // Writes a frame; false when the port is closed or the write fails.
    bool output(const QByteArray &bytes);

    // The kind of the event being delivered through OnComm.
    int commEvent() const;

signals:
    void OnComm();

private:
    // (implementation detail)
    struct Private;
    Private *d;
};
