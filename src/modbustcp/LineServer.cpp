#include "modbustcp/LineServer.h"

#include "modbustcp/LineForwarding.h"
#include "modbustcp/ServerClient.h"

#include <QTcpSocket>

#include <algorithm>

namespace envpanel {

LineServer::LineServer(BoardMaster &master, QObject *parent)
    : QObject(parent), m_master(master)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LineServer::onNewConnection);
    connect(&m_master, &BoardMaster::finished, this, &LineServer::onFinished);
}

LineServer::~LineServer()
{
    for (ServerClient *client : m_clients) {
        disconnect(client, nullptr, this, nullptr);
        delete client;
    }
}

bool LineServer::listen(const QHostAddress &address, quint16 port)
{
    // A flood of connections is answered by closing those past the bound; with
    // the kernel's queue at its default of 50 the rest would wait, seemingly
    // connected, for a handshake the queue had dropped.
    m_server.setListenBacklogSize(1024);
    return m_server.listen(address, port);
}

bool LineServer::listen(const QString &address, quint16 port)
{
    return listen(QHostAddress(address), port);
}

void LineServer::observe(std::function<void(const QString &)> message, std::function<void()> exchangeEnded)
{
    connect(this, &LineServer::message, this, std::move(message));
    connect(this, &LineServer::exchangeEnded, this, std::move(exchangeEnded));
}

void LineServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (int(m_clients.size()) >= m_maxClients) {
            // Said once while full: a flood of connections must not flood the log too.
            if (m_refusedWhileFull++ == 0)
                emit message(tr("%1:%2: refused, %3 clients are connected already")
                                     .arg(socket->peerAddress().toString()).arg(socket->peerPort()).arg(m_maxClients));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *client = new ServerClient(socket, this);
        m_clients.push_back(client);
        connect(client, &ServerClient::requestArrived, this, &LineServer::onRequestArrived);
        connect(client, &ServerClient::closed, this, &LineServer::onClientClosed);
    }
}

void LineServer::onRequestArrived()
{
    queueTurn(qobject_cast<ServerClient *>(sender()));
    serveNext();
}

void LineServer::queueTurn(ServerClient *client)
{
    // The client being served gets its next turn once its exchange has ended.
    if (!client || client == m_serving || client->isClosed() || !client->hasRequest())
        return;
    if (std::find(m_turns.begin(), m_turns.end(), client) == m_turns.end())
        m_turns.push_back(client);
}

void LineServer::onClientClosed(const QString &why)
{
    auto *client = qobject_cast<ServerClient *>(sender());
    if (!client)
        return;
    if (!why.isEmpty())
        emit message(tr("%1: closed: %2").arg(client->peer(), why));
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    if (m_refusedWhileFull > 1)
        emit message(tr("%1 more connections refused while %2 clients were connected")
                             .arg(m_refusedWhileFull - 1).arg(m_maxClients));
    m_refusedWhileFull = 0;
    m_turns.erase(std::remove(m_turns.begin(), m_turns.end(), client), m_turns.end());
    // A request of its on the line runs to its end; the reply has nowhere to go.
    client->deleteLater();
}

void LineServer::serveNext()
{
    // A reply written here may bring the client's next request at once.
    if (m_inServeNext)
        return;
    m_inServeNext = true;
    while (!m_busy && !m_turns.empty()) {
        QPointer<ServerClient> client = m_turns.front();
        m_turns.pop_front();
        if (!client || client->isClosed() || !client->hasRequest())
            continue;
        const mbap::Frame request = client->takeRequest();
        const Forwarding forwarding = forwardingOf(request, m_allowWrite);
        if (!forwarding.request) {
            client->reply(mbap::exceptionReply(request, forwarding.exception));
        } else if (!lineOpen()) {
            client->reply(mbap::exceptionReply(request, mbap::pathUnavailable));
        } else {
            m_busy = true;
            m_serving = client;
            m_request = request;
            m_pendingId = m_master.submit(*forwarding.request);
            // A write that failed at once ends after submit() has returned.
            break;
        }
        // One request a turn: its next one waits behind the others.
        queueTurn(client);
    }
    m_inServeNext = false;
}

bool LineServer::lineOpen()
{
    Transport &line = m_master.transport();
    if (line.isOpen())
        return true;
    if (m_sinceReopen.isValid() && m_sinceReopen.elapsed() < reopenIntervalMs)
        return false;
    m_sinceReopen.start();
    if (!line.open())
        return false;
    emit message(tr("%1: open again").arg(line.name()));
    return true;
}

void LineServer::onFinished(const Exchange &exchange)
{
    if (!m_busy || exchange.id != m_pendingId)
        return;
    const QPointer<ServerClient> client = m_serving;
    m_busy = false;
    m_serving = nullptr;
    m_pendingId = 0;
    if (client && !client->isClosed()) {
        client->reply(replyOf(m_request, exchange.outcome, exchange.replyFrame));
        queueTurn(client);
    }
    emit exchangeEnded();
    serveNext();
}

} // namespace envpanel
