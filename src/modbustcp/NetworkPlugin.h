#pragma once

#include "link/NetworkTransports.h"

namespace envpanel {

// The network library's transports and server, as the programs see them
// through NetworkTransports.
class NetworkPlugin : public NetworkTransports
{
public:
    std::unique_ptr<Transport> rtuOverTcp(const QString &address, int baud) override;
    void setReconnecting(Transport &gateway, bool on) override;
    std::unique_ptr<Transport> modbusTcp(const QString &address, int baud) override;
    std::unique_ptr<LineService> lineServer(BoardMaster &master) override;
};

} // namespace envpanel
