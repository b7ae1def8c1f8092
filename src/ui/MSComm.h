#pragma once

#include "board/Request.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

namespace envpanel {

// The window's serial communications control over the one master. The port and
// its settings go to the serial transport; a request's frame goes to the
// master, which puts it on the line once the line is free. The receive side is
// the master's while an exchange is on the line or held: the window's buffer
// and threshold settings then change nothing on the line, so that no request
// empties the buffer or disarms the threshold of a reply still due.
class MSComm : public QObject
{
    Q_OBJECT

public:
    using OpenFailure = SerialTransport::OpenFailure;

    explicit MSComm(QObject *parent = nullptr);

    bool setCommPort(int n) { return m_transport.setCommPort(n); }
    int commPort() const { return m_transport.commPort(); }
    bool setSettings(const QString &settings) { return m_transport.setSettings(settings); }
    QString settings() const { return m_transport.settings(); }
    bool setPortOpen(bool open);
    bool portOpen() const { return m_transport.isOpen(); }
    QString deviceName() const { return m_transport.deviceName(); }
    QString errorString() const { return m_transport.errorString(); }
    OpenFailure openFailure() const { return m_transport.openFailure(); }
    QString failedDevice() const { return m_transport.failedDevice(); }
    QString permittedGroup() const { return m_transport.permittedGroup(); }
    QString failureReason() const { return m_transport.failureReason(); }
    PortHolder holder() const { return m_transport.holder(); }
    const OpenDiagnosis &openDiagnosis() const { return m_transport.openDiagnosis(); }

    // Input always yields bytes and everything buffered; sending raises no event.
    void setInputMode(int) {}
    void setInputLen(int) {}
    void setOutBufferCount(int) {}
    void setSThreshold(int) {}
    void setInBufferCount(int n);
    // Bytes received and not yet handed over by a receive event.
    int inBufferCount() const { return m_transport.bufferedBytes(); }
    void setRThreshold(int n);
    int rThreshold() const { return m_rThreshold; }

    // Hands the request to the master; false when the port is closed.
    bool output(const Request &request, BoardMaster::Hold hold = BoardMaster::Hold::Queue);

    BoardMaster &master() { return m_master; }
    // Whether the request of this id is one the window handed over: other
    // windows on the same master ("批量设址") put requests of their own on the
    // line, whose replies are not the window's.
    bool isOwn(std::uint64_t id) const { return m_handingOver || m_own.contains(id); }

signals:
    // Every event of the line: the bytes of a receive event, or another event.
    void OnComm();
    // The master has done with a receive event: the reply it completed has been
    // accepted by now.
    void receiveHandled();

private:
    SerialTransport m_transport;
    BoardMaster m_master;
    int m_rThreshold = 0;
    QSet<std::uint64_t> m_own;
    // A request written while submit() runs is the one handed over: the line
    // was free, so nothing else was waiting.
    bool m_handingOver = false;
};

} // namespace envpanel
