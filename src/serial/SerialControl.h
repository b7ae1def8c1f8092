#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include "serial/PortHolder.h"

namespace envpanel {

// The serial communications control: the port, its settings, a receive buffer
// with a threshold, and one event, OnComm, delivered through the event queue.
//
// Every setting but output() is accepted while the port is closed. Received
// bytes are buffered here, bounded at bufferLimit bytes; OnComm is raised with
// commEvent() == EvReceive whenever a batch of bytes arrives and the buffer then
// holds at least rThreshold() bytes (threshold above 0). With the receive
// time-out on, bytes that stop short of the threshold raise it too, once the
// line has been quiet for the silent interval (as a UART's receive time-out
// does), so a short reply is seen. Line errors, a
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
    // A device path to open instead of COM n (scripts name devices); empty goes
    // back to COM n. Returns false while the port is open.
    bool setDevicePath(const QString &path);

    // "rate,parity,data,stop", e.g. "9600,N,8,1". Returns false for a text that
    // does not parse or while the port is open.
    bool setSettings(const QString &settings);
    QString settings() const;

    // Opens or closes the port. An open that fails returns false and leaves the
    // operating system's reason in errorString() (English, for logs) and what
    // went wrong in openFailure(), for a message in the user's words.
    bool setPortOpen(bool open);
    bool portOpen() const;
    QString errorString() const;

    enum class OpenFailure { None, NoDevice, InUse, NoPermission, Other };
    OpenFailure openFailure() const { return m_openFailure; }
    // The device the failed opening tried.
    QString failedDevice() const { return m_failedDevice; }
    // NoPermission: the group whose members may open the device, empty when
    // only its owner may.
    QString permittedGroup() const { return m_permittedGroup; }
    // Other: the operating system's reason.
    QString failureReason() const { return m_failureReason; }
    // InUse: the process that holds the device, where the system can tell.
    PortHolder holder() const { return m_holder; }
    static QString groupThatMayOpen(const QFileInfo &device);
    // The device path the port was (or will be) opened at.
    QString deviceName() const;

    // input() always yields bytes: the window's mode 1 is the only one, so the
    // mode is taken and kept nowhere.
    void setInputMode(int) {}
    void setInputLen(int len);    // 0: input() yields everything buffered
    void setInBufferCount(int n); // 0 discards all received bytes
    int inBufferCount() const;
    void setOutBufferCount(int n); // 0 discards pending output
    void setRThreshold(int n);
    int rThreshold() const;
    // Off until set: the threshold alone raises receive events.
    void setReceiveTimeout(bool on);
    bool receiveTimeout() const { return m_receiveTimeout; }
    // The silence that ends a frame at the rate and character size set:
    // 3.5 characters, 1.75 ms above 19200 baud.
    qint64 silentIntervalUs() const;
    // Writes complete at once and raise no send event: nothing to keep either.
    void setSThreshold(int) {}

    // Takes buffered bytes (all of them with inputLen 0).
    QByteArray input();
    // Writes a frame; false when the port is closed or the write fails.
    bool output(const QByteArray &bytes);

    // The kind of the event being delivered through OnComm.
    int commEvent() const;

signals:
    void OnComm();

private slots:
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void deliverNextEvent();
    void onLineQuiet();

private:
    void raiseEvent(Event event);
    bool receiveDue() const;
    void closeGoneDevice();
    QString openFailureText(const QString &path);
    QString inUseText(const QString &device);
    // Reads the UART error counters; with report, raises an event for each that moved.
    void readLineCounters(bool report);

    QSerialPort m_port;
    int m_commPort = 1;
    QString m_devicePath;
    QString m_settings = QStringLiteral("9600,N,8,1");
    qint32 m_baudRate = 9600;
    QSerialPort::Parity m_parity = QSerialPort::NoParity;
    QSerialPort::DataBits m_dataBits = QSerialPort::Data8;
    QSerialPort::StopBits m_stopBits = QSerialPort::OneStop;
    QString m_openDevice;
    QString m_errorString;
    OpenFailure m_openFailure = OpenFailure::None;
    QString m_failedDevice;
    QString m_permittedGroup;
    QString m_failureReason;
    PortHolder m_holder;

    int m_inputLen = 0;
    int m_rThreshold = 0;
    QByteArray m_inBuffer;
    bool m_receiveTimeout = false;
    // The line has been quiet after bytes short of the threshold.
    bool m_quietDue = false;
    QTimer m_quiet;

    int m_commEvent = EvNone;
    QList<Event> m_pendingEvents;
    bool m_deliveryQueued = false;
    bool m_delivering = false;
    bool m_closing = false;

    // Line-error counters of a real UART; a pseudo-terminal has none.
    bool m_hasLineCounters = false;
    int m_frameErrors = 0;
    int m_parityErrors = 0;
    int m_breaks = 0;
    int m_overruns = 0;
    int m_bufferOverruns = 0;
};

} // namespace envpanel
