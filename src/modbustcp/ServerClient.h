#pragma once

#include "modbustcp/Mbap.h"
#include "modbustcp/ServerLimits.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace envpanel {

// One client of the line's Modbus TCP server: its requests in the order they
// came, its replies written back. A client that sends what is no frame, floods,
// or stops in the middle of a frame is closed; the others never notice.
class ServerClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int midFrameTimeoutMs = serverlimits::midFrameTimeoutMs;
    static constexpr std::size_t requestLimit = serverlimits::requestsAhead;

    // Takes socket over.
    explicit ServerClient(QTcpSocket *socket, QObject *parent = nullptr);
    ~ServerClient() override;

    bool hasRequest() const { return !m_requests.empty(); }
    mbap::Frame takeRequest();
    void reply(const mbap::Frame &frame);
    // "127.0.0.1:40312", for messages.
    QString peer() const { return m_peer; }
    bool isClosed() const { return m_closed; }
    // Closes at once, saying why on closed().
    void drop(const QString &why);

signals:
    // A request has come while none was waiting.
    void requestArrived();
    // The connection ended: why, empty when the client closed it.
    void closed(const QString &why);

private slots:
    void onReadyRead();
    void onMidFrameSilence();
    void onDisconnected();

private:
    QTcpSocket *m_socket;
    QString m_peer;
    mbap::Assembler m_assembler;
    std::deque<mbap::Frame> m_requests;
    QTimer m_midFrame;
    bool m_closed = false;
};

} // namespace envpanel
