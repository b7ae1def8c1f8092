#include "link/TcpTransport.h"

#include "link/GatewaySocket.h"
#include "link/WireTime.h"

#include <algorithm>

namespace envpanel {

namespace {

// A flood must not grow the buffer without bound: as the serial control's.
constexpr qsizetype bufferLimit = 4096;

} // namespace

TcpTransport::TcpTransport(QObject *parent)
    : Transport(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &TcpTransport::onLineQuiet);
    connect(&m_socket, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TcpTransport::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpTransport::onErrorOccurred);
    connect(&m_socket, &QTcpSocket::connected, this, &TcpTransport::onConnected);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TcpTransport::onRetryDue);
}

void TcpTransport::setReconnecting(bool on)
{
    m_reconnecting = on;
    if (!on)
        m_retry.stop();
}

TcpTransport::~TcpTransport()
{
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

bool TcpTransport::isAddress(const QString &text)
{
    return text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

bool TcpTransport::setAddress(const QString &address)
{
    if (m_open || !isAddress(address))
        return false;
    const std::optional<GatewayAddress> gateway = parseGatewayAddress(address);
    if (!gateway)
        return false;
    m_host = gateway->host;
    m_port = gateway->port;
    return true;
}

bool TcpTransport::setBaudRate(int baud)
{
    if (!isGatewayBaudRate(baud))
        return false;
    m_baud = baud;
    return true;
}

bool TcpTransport::open()
{
    if (m_open)
        return true;
    if (m_host.isEmpty()) {
        m_error = tr("No gateway address given");
        return false;
    }
    m_buffer.clear();
    if (!connectToGateway(m_socket, {m_host, m_port}, connectTimeoutMs)) {
        m_error = tr("Cannot connect to %1: %2").arg(name(), m_socket.errorString());
        m_closing = true;
        m_socket.abort();
        m_closing = false;
        return false;
    }
    m_error.clear();
    m_open = true;
    return true;
}

void TcpTransport::close()
{
    m_closing = true;
    m_open = false;
    m_connecting = false;
    m_retry.stop();
    m_quiet.stop();
    m_buffer.clear();
    m_socket.abort();
    m_closing = false;
}

bool TcpTransport::isOpen() const
{
    return m_open;
}

bool TcpTransport::write(const QByteArray &frame)
{
    if (!m_open) {
        // A connection lost keeps its reason: the write after it is no news.
        if (m_error.isEmpty())
            m_error = tr("%1 is not connected").arg(name());
        return false;
    }
    if (m_socket.write(frame) != frame.size()) {
        m_error = tr("Cannot write to %1: %2").arg(name(), m_socket.errorString());
        return false;
    }
    m_socket.flush();
    return true;
}

void TcpTransport::setReceiveThreshold(int bytes)
{
    m_threshold = qMax(0, bytes);
}

void TcpTransport::discardInput()
{
    m_quiet.stop();
    m_buffer.clear();
    if (m_open)
        m_socket.readAll();
}

void TcpTransport::handOverWaiting()
{
    if (!m_open)
        return;
    m_buffer.append(m_socket.readAll().left(bufferLimit - m_buffer.size()));
    m_quiet.stop();
    handOver();
}

QString TcpTransport::name() const
{
    return QStringLiteral("tcp://%1:%2").arg(m_host).arg(m_port);
}

int TcpTransport::quietMs() const
{
    return int((frameGapUs(m_baud) + 999) / 1000);
}

void TcpTransport::onReadyRead()
{
    const QByteArray batch = m_socket.readAll();
    if (batch.isEmpty() || !m_open)
        return;
    m_buffer.append(batch.left(bufferLimit - m_buffer.size()));
    if (m_threshold > 0 && m_buffer.size() >= m_threshold) {
        m_quiet.stop();
        handOver();
    } else if (m_threshold > 0) {
        m_quiet.start(quietMs());
    }
}

void TcpTransport::onLineQuiet()
{
    if (m_threshold > 0)
        handOver();
}

void TcpTransport::handOver()
{
    if (m_buffer.isEmpty())
        return;
    QByteArray bytes;
    bytes.swap(m_buffer);
    emit received(bytes);
}

void TcpTransport::onDisconnected()
{
    if (m_open && !m_closing)
        loseConnection();
}

void TcpTransport::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (m_connecting && !m_closing) {
        // Not back yet: the next try waits twice as long.
        m_connecting = false;
        m_closing = true;
        m_socket.abort();
        m_closing = false;
        m_retryMs = std::min(2 * m_retryMs, longestRetryMs);
        m_retry.start(m_retryMs);
        return;
    }
    if (!m_open || m_closing)
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketResourceError:
        m_error = tr("%1: %2").arg(name(), m_socket.errorString());
        loseConnection();
        break;
    default:
        break;
    }
}

void TcpTransport::loseConnection()
{
    // What came before the end is still handed over.
    handOver();
    m_error = m_error.isEmpty() ? tr("%1 closed the connection").arg(name()) : m_error;
    close();
    emit lineEvent(deviceGoneEvent);
    emit lost();
    if (m_reconnecting) {
        m_retryMs = firstRetryMs;
        m_retry.start(m_retryMs);
    }
}

void TcpTransport::onRetryDue()
{
    if (m_open || m_connecting)
        return;
    m_buffer.clear();
    m_connecting = true;
    m_socket.connectToHost(m_host, m_port);
}

void TcpTransport::onConnected()
{
    if (!m_connecting)
        return;
    m_connecting = false;
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_error.clear();
    m_open = true;
    emit restored();
}

} // namespace envpanel
