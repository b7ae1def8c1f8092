#include "modbustcp/NetworkPlugin.h"

#include "link/TcpTransport.h"
#include "modbustcp/LineServer.h"
#include "modbustcp/ModbusTcpTransport.h"

namespace envpanel {

// An address or rate the transport does not take leaves it without one: its
// open() then says so, as it always has.
std::unique_ptr<Transport> NetworkPlugin::rtuOverTcp(const QString &address, int baud)
{
    auto tcp = std::make_unique<TcpTransport>();
    tcp->setAddress(address);
    tcp->setBaudRate(baud);
    return tcp;
}

void NetworkPlugin::setReconnecting(Transport &gateway, bool on)
{
    if (auto *tcp = qobject_cast<TcpTransport *>(&gateway))
        tcp->setReconnecting(on);
    else if (auto *modbus = qobject_cast<ModbusTcpTransport *>(&gateway))
        modbus->setReconnecting(on);
}

std::unique_ptr<Transport> NetworkPlugin::modbusTcp(const QString &address, int baud)
{
    auto modbus = std::make_unique<ModbusTcpTransport>();
    modbus->setAddress(address);
    modbus->setBaudRate(baud);
    return modbus;
}

std::unique_ptr<LineService> NetworkPlugin::lineServer(BoardMaster &master)
{
    return std::make_unique<LineServer>(master);
}

} // namespace envpanel

extern "C" Q_DECL_EXPORT envpanel::NetworkTransports *envpanel_network_transports()
{
    static envpanel::NetworkPlugin plugin;
    return &plugin;
}
