/*
 * Parses a gateway's address and keeps one TCP connection to it. open() connects and blocks until
 * it is up; after a loss, the retry timer connects again without blocking, and onConnected() or
 * onErrorOccurred() takes the outcome. m_open, m_connecting and m_closing tell the socket's slots
 * which of these is going on, so the same signal can mean a loss, a failed retry or nothing. The
 * address has to be set before open().
 */
#include "link/GatewaySocket.h"

#include <QUrl>

#include <algorithm>

namespace envpanel {

std::optional<GatewayAddress> parseGatewayAddress(const QString &text, int defaultPort)
{
    const QUrl url(text, QUrl::StrictMode);
    const int port = url.port(defaultPort);
    if (!url.isValid() || url.host().isEmpty() || port < 1 || port > 65535
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return std::nullopt;
    return GatewayAddress{url.host(), quint16(port)};
}

bool isGatewayBaudRate(int baud)
{
    return baud >= 50 && baud <= 4000000;
}

GatewaySocket::GatewaySocket(const QString &scheme, QObject *parent)
    : QObject(parent), m_scheme(scheme)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &GatewaySocket::readyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &GatewaySocket::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &GatewaySocket::onErrorOccurred);
    connect(&m_socket, &QTcpSocket::connected, this, &GatewaySocket::onConnected);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &GatewaySocket::onRetryDue);
}

GatewaySocket::~GatewaySocket()
{
    // abort() can emit disconnected(), which would say lost() from an object being destroyed.
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

QString GatewaySocket::name() const
{
    return QStringLiteral("%1://%2:%3").arg(m_scheme, m_address.host).arg(m_address.port);
}

void GatewaySocket::setReconnecting(bool on)
{
    m_reconnecting = on;
    if (!on)
        m_retry.stop();
}

bool GatewaySocket::open()
{
    if (m_open)
        return true;
    if (m_address.host.isEmpty()) {
        m_error = tr("No gateway address given");
        return false;
    }
    m_socket.connectToHost(m_address.host, m_address.port);
    if (!m_socket.waitForConnected(connectTimeoutMs)) {
        m_error = tr("Cannot connect to %1: %2").arg(name(), m_socket.errorString());
        abortQuietly();
        return false;
    }
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_error.clear();
    m_open = true;
    return true;
}

void GatewaySocket::close()
{
    m_open = false;
    m_connecting = false;
    m_retry.stop();
    abortQuietly();
}

void GatewaySocket::abortQuietly()
{
    // abort() emits disconnected() before it returns; the flag makes both slots ignore what this
    // object caused itself.
    m_closing = true;
    m_socket.abort();
    m_closing = false;
}

bool GatewaySocket::write(const QByteArray &bytes)
{
    if (!m_open) {
        // A connection lost keeps its reason: the write after it is no news.
        if (m_error.isEmpty())
            m_error = tr("%1 is not connected").arg(name());
        return false;
    }
    if (m_socket.write(bytes) != bytes.size()) {
        m_error = tr("Cannot write to %1: %2").arg(name(), m_socket.errorString());
        return false;
    }
    // Hands the buffered bytes to the system now instead of when the event loop next runs.
    m_socket.flush();
    return true;
}

QByteArray GatewaySocket::readAll()
{
    return m_open ? m_socket.readAll() : QByteArray();
}

void GatewaySocket::loseConnection(const QString &why)
{
    if (!m_open)
        return;
    m_error = why.isEmpty() ? tr("%1 closed the connection").arg(name()) : why;
    // Cleared before the abort and before lost(): a further signal for the same failure then finds
    // m_open false, and lost() is said once.
    m_open = false;
    abortQuietly();
    // Due before lost() is said, so that a close() in answer to it stops it.
    if (m_reconnecting) {
        m_retryMs = firstRetryMs;
        m_retry.start(m_retryMs);
    }
    emit lost();
}

void GatewaySocket::onDisconnected()
{
    if (m_open && !m_closing)
        loseConnection();
}

void GatewaySocket::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (m_closing)
        return;
    if (m_connecting) {
        // Not back yet: the next try waits twice as long.
        m_connecting = false;
        abortQuietly();
        // From 1000 ms the pauses run 2000, 4000, 8000, 16000, then 30000, where 32000 is capped.
        m_retryMs = std::min(2 * m_retryMs, longestRetryMs);
        m_retry.start(m_retryMs);
        return;
    }
    if (!m_open)
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketResourceError:
        loseConnection(tr("%1: %2").arg(name(), m_socket.errorString()));
        break;
    // Other errors leave the connection open; if the socket does drop, onDisconnected() ends it.
    default:
        break;
    }
}

void GatewaySocket::onRetryDue()
{
    if (m_open || m_connecting)
        return;
    m_connecting = true;
    m_socket.connectToHost(m_address.host, m_address.port);
}

void GatewaySocket::onConnected()
{
    // open() outside a retry also brings connected() here, with m_connecting false: it reports by
    // its return value, not by restored().
    if (!m_connecting)
        return;
    m_connecting = false;
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_error.clear();
    m_open = true;
    emit restored();
}

} // namespace envpanel
