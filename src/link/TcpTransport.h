#pragma once

#include "link/Transport.h"

#include <QByteArray>
#include <QTcpSocket>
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
    static constexpr int connectTimeoutMs = 5000;

    explicit TcpTransport(QObject *parent = nullptr);
    ~TcpTransport() override;

    // Whether text names a gateway: it begins with "tcp://".
    static bool isAddress(const QString &text);
    // "tcp://HOST:PORT"; false (and nothing changed) for another text or while open.
    bool setAddress(const QString &address);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // The rate of the serial line behind the gateway, for wire times.
    bool setBaudRate(int baud);

    // After a lost connection, connect again by itself, after 1 s, then after
    // a pause twice as long each time up to 30 s, and say restored() once back.
    // Off by default.
    void setReconnecting(bool on);
    static constexpr int firstRetryMs = 1000;
    static constexpr int longestRetryMs = 30000;

    // Connects, waiting up to connectTimeoutMs.
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &frame) override;
    void setReceiveThreshold(int bytes) override;
    void discardInput() override;
    void handOverWaiting() override;
    int baudRate() const override { return m_baud; }
    QString name() const override;
    QString errorString() const override { return m_error; }

private slots:
    void onReadyRead();
    void onLineQuiet();
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onRetryDue();
    void onConnected();

private:
    void handOver();
    void loseConnection();
    int quietMs() const;

    QTcpSocket m_socket;
    QString m_host;
    quint16 m_port = 0;
    int m_baud = defaultBaudRate;
    int m_threshold = 0;
    QByteArray m_buffer;
    QTimer m_quiet;
    QString m_error;
    bool m_open = false;
    bool m_closing = false;
    bool m_reconnecting = false;
    bool m_connecting = false; // a connection again under way
    int m_retryMs = firstRetryMs;
    QTimer m_retry;
};

} // namespace envpanel
