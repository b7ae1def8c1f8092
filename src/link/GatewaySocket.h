#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace envpanel {

// What the two transports to a gateway share: the address they are given and
// the connection they open to it.
struct GatewayAddress {
    QString host;
    quint16 port = 0;
};

// "SCHEME://HOST:PORT", nothing after it but "/"; the port may be left out
// only where there is a default.
std::optional<GatewayAddress> parseGatewayAddress(const QString &text, int defaultPort = -1);

// A rate the serial line behind a gateway may run at, for wire times.
bool isGatewayBaudRate(int baud);

// The connection to a gateway under either transport: opened with a wait,
// each frame out as one segment at once, lost() once when the gateway closes
// it or the network fails, and, when asked, connected again by itself.
class GatewaySocket : public QObject
{
    Q_OBJECT

public:
    static constexpr int connectTimeoutMs = 5000;
    static constexpr int firstRetryMs = 1000;
    static constexpr int longestRetryMs = 30000;

    // scheme names the gateway in messages: "tcp" gives "tcp://HOST:PORT".
    explicit GatewaySocket(const QString &scheme, QObject *parent = nullptr);
    ~GatewaySocket() override;

    void setAddress(const GatewayAddress &address) { m_address = address; }
    QString host() const { return m_address.host; }
    quint16 port() const { return m_address.port; }
    QString name() const;

    // After a lost connection, connect again without blocking after 1 s, then
    // after a pause twice as long each time up to 30 s, and say restored()
    // once back. Off by default: a command that is not watching fails at once.
    void setReconnecting(bool on);

    // Connects, waiting up to connectTimeoutMs.
    bool open();
    void close();
    bool isOpen() const { return m_open; }
    bool write(const QByteArray &bytes);
    QByteArray readAll();
    // Ends the connection for why ("" when the gateway closed it): lost().
    void loseConnection(const QString &why = QString());

    QString errorString() const { return m_error; }
    void setErrorString(const QString &why) { m_error = why; }

signals:
    void readyRead();
    // The connection is gone and closed; a retry is under way if reconnecting.
    void lost();
    // Connected again after lost().
    void restored();

private slots:
    void onDisconnected();
    void onErrorOccurred(QAbstractSocket::SocketError error);
    void onRetryDue();
    void onConnected();

private:
    void abortQuietly();

    QString m_scheme;
    GatewayAddress m_address;
    QTcpSocket m_socket;
    QString m_error;
    bool m_open = false;
    bool m_closing = false;
    bool m_reconnecting = false;
    bool m_connecting = false; // a connection again under way
    int m_retryMs = firstRetryMs;
    QTimer m_retry;
};

} // namespace envpanel
