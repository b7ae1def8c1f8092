#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace envpanel {

// The line under the master: frames out, receive events in. Serial ports and
// RTU over TCP are the two kinds; nothing above this class knows which it has.
//
// A receive event hands over the bytes taken from the line in one batch. The
// serial transport raises one when its buffer holds at least the threshold,
// and also when fewer bytes have been followed by the line's silent interval
// (a UART's receive time-out), so a short reply is seen too.
class Transport : public QObject
{
    Q_OBJECT

public:
    // The event code of a line that went away, raised just before lost().
    static constexpr int deviceGoneEvent = 1010;

    using QObject::QObject;
    ~Transport() override = default;

    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes one whole frame; false when closed or when the write fails.
    virtual bool write(const QByteArray &frame) = 0;
    // A receive event is raised once this many bytes are buffered (0: none).
    virtual void setReceiveThreshold(int bytes) = 0;
    // Drops the bytes received and not yet handed over.
    virtual void discardInput() = 0;
    // Hands over at once, as received(), the bytes already waiting that a
    // receive event has not yet brought: at a reply window's end they count.
    virtual void handOverWaiting() {}

    // The rate of the serial line, for wire times (over TCP: the gateway's
    // line rate as given by the user, 9600 unless told).
    virtual int baudRate() const = 0;
    // What the user named: "COM1 (/dev/ttyS0)", "/dev/pts/3", "tcp://host:502".
    virtual QString name() const = 0;
    // Why the last open or write failed, in English for logs and the CLI.
    virtual QString errorString() const = 0;

signals:
    // One receive event and the bytes it took, in the order they came.
    void received(const QByteArray &bytes);
    // Any other event of the line (the serial control's event codes), counted
    // by the window like a receive event.
    void lineEvent(int event);
    // The device or the connection went away; the transport is closed now.
    void lost();
    // A line that connects again by itself (a gateway) is back after lost().
    void restored();
};

} // namespace envpanel
