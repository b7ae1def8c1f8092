#include "ui/MSComm.h"

namespace envpanel {

MSComm::MSComm(QObject *parent)
    : QObject(parent)
    , m_transport(this)
    , m_master(m_transport, this)
{
    // The window's policy: no time-out beyond the reply window, no retry.
    m_master.setPolicy(BoardMaster::Policy{});
    connect(&m_master, &BoardMaster::bytesReceived, this, &MSComm::OnComm);
    connect(&m_master, &BoardMaster::lineEvent, this, &MSComm::OnComm);
    // Connected after the master, which was built first: it has taken the
    // event, and accepted the reply it completed, by the time this runs.
    connect(&m_transport, &Transport::received, this, &MSComm::receiveHandled);
    // Connected after the window's own listeners, which were made before it
    // hands anything over: the ending is theirs to see first.
    connect(&m_master, &BoardMaster::finished, this, [this](const Exchange &exchange) {
        m_own.remove(exchange.id);
    }, Qt::QueuedConnection);
}

bool MSComm::setPortOpen(bool open)
{
    // A request on the line when the port closes ends when its reply window
    // has passed, as any unanswered one does.
    if (!open) {
        m_transport.close();
        return true;
    }
    return m_transport.open();
}

void MSComm::setInBufferCount(int n)
{
    if (n == 0 && !m_master.busy() && !m_master.lineHeld())
        m_transport.discardInput();
}

void MSComm::setRThreshold(int n)
{
    m_rThreshold = n;
    if (!m_master.busy() && !m_master.lineHeld())
        m_transport.setReceiveThreshold(n);
}

bool MSComm::output(const Request &request, BoardMaster::Hold hold)
{
    if (!portOpen())
        return false;
    m_handingOver = true;
    const std::uint64_t id = m_master.submit(request, hold);
    m_handingOver = false;
    m_own.insert(id);
    return true;
}

} // namespace envpanel
