#pragma once

#include "serial/CommEventQueue.h"
#include "serial/OpenDiagnosis.h"
#include "serial/ReceiveAssembler.h"
#include "serial/SerialLine.h"
#include "serial/SerialSettings.h"

#include <QByteArray>
#include <QFileInfo>
#include <QObject>
#include <QString>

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

    static constexpr int bufferLimit = ReceiveAssembler::limit;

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
    // The rate of those settings.
    int baudRate() const { return m_settings.baudRate; }

    // Opens or closes the port. An open that fails returns false and leaves the
    // operating system's reason in errorString() (English, for logs) and what
    // went wrong in openFailure(), for a message in the user's words.
    bool setPortOpen(bool open);
    bool portOpen() const;
    QString errorString() const;

    using OpenFailure = ::envpanel::OpenFailure;
    // Why the last opening failed, in full.
    const OpenDiagnosis &openDiagnosis() const { return m_failure; }
    OpenFailure openFailure() const { return m_failure.kind; }
    // The device the failed opening tried.
    QString failedDevice() const { return m_failure.device; }
    // NoPermission: the group whose members may open the device, empty when
    // only its owner may.
    QString permittedGroup() const { return m_failure.permittedGroup; }
    // Other: the operating system's reason.
    QString failureReason() const { return m_failure.reason; }
    // InUse: the process that holds the device, where the system can tell.
    PortHolder holder() const { return m_failure.holder; }
    static QString groupThatMayOpen(const QFileInfo &device) { return ::envpanel::groupThatMayOpen(device); }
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
    void setReceiveTimeout(bool on) { m_receive.setReceiveTimeout(on); }
    bool receiveTimeout() const { return m_receive.receiveTimeout(); }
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

    // Off until set: each event comes on a pass of the event loop of its own,
    // after the code that raised it has returned, as the window expects. On,
    // the events of a batch come as soon as it has been taken in, still never
    // from inside a handler: a program without the window's order saves the hop.
    void setDirectDelivery(bool on) { m_events.setDirect(on); }

signals:
    void OnComm();

private slots:
    void onReadyRead();
    void onLineQuiet();
    void onLineGone();

private:
    void raiseEvent(Event event) { m_events.raise(event); }
    void deliver(int event);
    bool stillDue(int event) const;

    SerialLine m_line;
    int m_commPort = 1;
    QString m_devicePath;
    SerialSettings m_settings;
    QString m_errorString;
    OpenDiagnosis m_failure;

    int m_inputLen = 0;
    ReceiveAssembler m_receive;
    int m_commEvent = EvNone;
    CommEventQueue m_events;
};

} // namespace envpanel
