#pragma once

#include "link/Transport.h"
#include "modbustcp/LineService.h"

#include <QString>

#include <memory>

namespace envpanel {

class BoardMaster;

// What needs Qt Network: the transports through a gateway and the line's
// server. They live in a library of their own, loaded only when a gateway or
// the server is asked for, so that a serial read never loads Qt Network and
// what it pulls in.
class NetworkTransports
{
public:
    virtual ~NetworkTransports() = default;

    // RTU over TCP through "tcp://HOST:PORT", the gateway's line at baud.
    virtual std::unique_ptr<Transport> rtuOverTcp(const QString &address, int baud) = 0;
    // A transport from rtuOverTcp() or modbusTcp() connects again by itself
    // after a lost connection.
    virtual void setReconnecting(Transport &gateway, bool on) = 0;
    // Modbus TCP through "modbus-tcp://HOST[:PORT]".
    virtual std::unique_ptr<Transport> modbusTcp(const QString &address, int baud) = 0;
    // A Modbus TCP server in front of master.
    virtual std::unique_ptr<LineService> lineServer(BoardMaster &master) = 0;
};

// The library's one entry point, a plain C function of this name that
// returns the library's NetworkTransports.
inline constexpr char networkTransportsEntry[] = "envpanel_network_transports";
using NetworkTransportsEntry = NetworkTransports *(*)();

} // namespace envpanel
