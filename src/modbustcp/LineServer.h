#pragma once

#include "link/BoardMaster.h"
#include "modbustcp/LineService.h"
#include "modbustcp/Mbap.h"
#include "modbustcp/ServerLimits.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <deque>
#include <vector>

namespace envpanel {

class ServerClient;

// A Modbus TCP server in front of the one master: every client's request goes
// onto the line through it, one exchange at a time however many clients there
// are. Clients are served in turn, one request each, so none can starve the
// others; the reply goes back under the client's own transaction id.
class LineServer : public QObject, public LineService
{
    Q_OBJECT

public:
    static constexpr int defaultMaxClients = serverlimits::clients;
    // A line that went away is opened again before a request, at most this often.
    static constexpr int reopenIntervalMs = 1000;

    explicit LineServer(BoardMaster &master, QObject *parent = nullptr);
    ~LineServer() override;

    // Writes and the board's device information go onto the line only with this.
    void setAllowWrite(bool allow) override { m_allowWrite = allow; }
    void setMaxClients(int clients) { m_maxClients = clients; }
    bool listen(const QHostAddress &address, quint16 port);
    bool listen(const QString &address, quint16 port) override;
    quint16 serverPort() const override { return m_server.serverPort(); }
    QString errorString() const override { return m_server.errorString(); }
    void observe(std::function<void(const QString &)> message, std::function<void()> exchangeEnded) override;
    int clientCount() const { return int(m_clients.size()); }

signals:
    // Something worth a line in the log: a client refused or closed, the line back.
    void message(const QString &text);
    // A request went onto the line and has ended.
    void exchangeEnded();

private slots:
    void onNewConnection();
    void onRequestArrived();
    void onClientClosed(const QString &why);
    void onFinished(const envpanel::Exchange &exchange);

private:
    void serveNext();
    // Puts client at the end of the turns if it has a request waiting and no turn yet.
    void queueTurn(ServerClient *client);
    // Opens the line again if it went away; false when it stays closed.
    bool lineOpen();

    BoardMaster &m_master;
    QTcpServer m_server;
    bool m_allowWrite = false;
    int m_maxClients = defaultMaxClients;
    std::vector<ServerClient *> m_clients;
    // Clients with a request waiting, in the order they are served.
    std::deque<QPointer<ServerClient>> m_turns;
    // The client whose request is on the line, and that request.
    QPointer<ServerClient> m_serving;
    bool m_busy = false;
    bool m_inServeNext = false;
    mbap::Frame m_request;
    std::uint64_t m_pendingId = 0;
    // Connections refused since the server was last full.
    int m_refusedWhileFull = 0;
    QElapsedTimer m_sinceReopen;
};

} // namespace envpanel
