#pragma once

#include "link/GatewaySocket.h"
#include "link/Transport.h"

#include <QByteArray>
#include <QTimer>

namespace envpanel {

// RTU over TCP: the frames of the serial line, unchanged, through a gateway
// that serves a serial bus on a TCP port ("tcp://HOST:PORT"). Receive events
// are raised as the serial transport raises them: at the threshold, and for
// fewer bytes once the connection has been quiet for the silent interval at
// the gateway's line rate.
class TcpTransport : public Transport
{
    Q_OBJECT

public:
    static constexpr int defaultBaudRate = 9600;

    explicit TcpTransport(QObject *parent = nullptr);
    ~TcpTransport() override;

    // Whether text names a gateway: it begins with "tcp://".
    static bool isAddress(const QString &text);
    // "tcp://HOST:PORT"; false (and nothing changed) for another text or while open.
    bool setAddress(const QString &address);
    QString host() const { return m_gateway.host(); }
    quint16 port() const { return m_gateway.port(); }
    // The rate of the serial line behind the gateway, for wire times.
    bool setBaudRate(int baud);

    // After a lost connection, connect again by itself (GatewaySocket's
    // pauses) and say restored() once back. Off by default.
    void setReconnecting(bool on) { m_gateway.setReconnecting(on); }

    // Connects, waiting up to GatewaySocket::connectTimeoutMs.
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &frame) override;
    void setReceiveThreshold(int bytes) override;
    void discardInput() override;
    void handOverWaiting() override;
    int baudRate() const override { return m_baud; }
    QString name() const override;
    QString errorString() const override { return m_gateway.errorString(); }

private slots:
    void onReadyRead();
    void onLineQuiet();
    void onGatewayLost();
    void onGatewayRestored();

private:
    void handOver();
    int quietMs() const;

    GatewaySocket m_gateway;
    int m_baud = defaultBaudRate;
    int m_threshold = 0;
    QByteArray m_buffer;
    QTimer m_quiet;
};

} // namespace envpanel
