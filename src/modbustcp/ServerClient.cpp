/*
 * Serves one TCP connection of the line's server: it cuts the client's bytes into requests, queues
 * a limited number and writes the replies. onReadyRead() fills the queue, LineServer empties it
 * through takeRequest(), and reply() reads on, since room may have been made. The connection ends
 * through drop() or onDisconnected(); m_closed makes sure closed() is emitted once.
 */
#include "modbustcp/ServerClient.h"

namespace envpanel {

ServerClient::ServerClient(QTcpSocket *socket, QObject *parent)
    : QObject(parent), m_socket(socket)
{
    // The socket now lives and dies with this object, not with the server that accepted it.
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // What a client sends ahead waits in the kernel, not in this process.
    m_socket->setReadBufferSize(qint64(mbap::Assembler::heldLimit));
    m_peer = QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
    m_midFrame.setSingleShot(true);
    connect(&m_midFrame, &QTimer::timeout, this, &ServerClient::onMidFrameSilence);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ServerClient::onDisconnected);
}

ServerClient::~ServerClient()
{
    // Cut first, because abort() can emit disconnected() into an object being destroyed.
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

mbap::Frame ServerClient::takeRequest()
{
    // The queue must not be empty; LineServer asks hasRequest() first.
    mbap::Frame frame = std::move(m_requests.front());
    m_requests.pop_front();
    return frame;
}

void ServerClient::reply(const mbap::Frame &frame)
{
    if (m_closed)
        return;
    const std::vector<std::uint8_t> bytes = mbap::encode(frame);
    m_socket->write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
    // Requests held back while this client had too many waiting are taken now.
    onReadyRead();
}

void ServerClient::drop(const QString &why)
{
    if (m_closed)
        return;
    m_closed = true;
    m_midFrame.stop();
    m_requests.clear();
    // Without this, abort() could run onDisconnected() in the middle of the drop.
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    emit closed(why);
}

void ServerClient::onReadyRead()
{
    // requestArrived() marks only the change from no request to some. While others wait,
    // LineServer gives the client its next turn after each reply.
    const bool waiting = hasRequest();
    // What lies beyond the requests a client may have waiting stays in the
    // socket until they are answered.
    while (!m_closed && m_requests.size() < requestLimit) {
        if (std::optional<mbap::Frame> frame = m_assembler.next()) {
            m_requests.push_back(std::move(*frame));
            continue;
        }
        // A bad header can surface behind a good frame. Dropping the client also discards its
        // requests still queued.
        if (m_assembler.state() == mbap::Assembler::State::Malformed)
            return drop(tr("sent what is no Modbus TCP frame"));
        // next() gave nothing, so at most 259 bytes are held; with 260 more that is 519, within
        // the heldLimit of 1040.
        const QByteArray bytes = m_socket->read(qint64(mbap::maxFrameLength));
        if (bytes.isEmpty())
            break;
        const auto state = m_assembler.feed(
                {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())});
        if (state == mbap::Assembler::State::Malformed)
            return drop(tr("sent what is no Modbus TCP frame"));
        if (state == mbap::Assembler::State::Oversized)
            return drop(tr("sent more than it may have waiting"));
    }
    if (m_assembler.midFrame()) {
        // A running timer is not restarted, so a client cannot gain time by sending single bytes.
        if (!m_midFrame.isActive())
            m_midFrame.start(midFrameTimeoutMs);
    } else {
        m_midFrame.stop();
    }
    if (!waiting && hasRequest())
        emit requestArrived();
}

void ServerClient::onMidFrameSilence()
{
    drop(tr("stopped in the middle of a frame"));
}

void ServerClient::onDisconnected()
{
    if (m_closed)
        return;
    m_closed = true;
    m_midFrame.stop();
    m_requests.clear();
    // The empty reason keeps LineServer from logging an ordinary disconnect.
    emit closed(QString());
}

} // namespace envpanel
