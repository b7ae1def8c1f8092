#pragma once

#include "cli/CliOptions.h"
#include "link/SerialTransport.h"

#include <QString>

#include <memory>

namespace envpanel {

// The line the options name: COM n or a device through the serial transport,
// tcp://HOST:PORT through a gateway, modbus-tcp://HOST[:PORT] through one that
// speaks Modbus TCP. Every message names it as the user did,
// COM n with its device.
class CliPort
{
public:
    explicit CliPort(const CliOptions &options);

    Transport &transport();
    bool isGateway() const { return m_gateway; }
    bool isModbusTcp() const { return m_modbusTcp; }

    // Opens at the rate of the options; on failure errorString() says why.
    bool open();
    // A gateway that closes the connection is connected to again, with a
    // growing pause; the transport says restored() once it is back.
    // False when the line does not do so (a serial port).
    bool keepConnected();
    // Closes the serial line and opens it again at baud.
    bool reopenAt(int baud);
    QString errorString() const { return m_error; }

    // "COM3 (/dev/ttyS2)", "/dev/ttyUSB0", "tcp://gateway:4001", "modbus-tcp://gw:502", as it was opened.
    QString name() const;
    // Why the line went away, in one line that names it.
    QString lostText() const;

private:
    bool openSerial();

    bool m_gateway = false;
    bool m_modbusTcp = false;
    int m_comPort = 0; // 0: a device path
    SerialTransport m_serial;
    // A gateway's transport, from the network library; none when it cannot be loaded.
    std::unique_ptr<Transport> m_network;
    QString m_address; // the gateway as the user named it
    QString m_openedName;
    QString m_error;
};

} // namespace envpanel
