#pragma once

#include <QString>
#include <QTcpSocket>

#include <optional>

namespace envpanel {

// What the two transports to a gateway share: the address they are given and
// the connection they open to it.
struct GatewayAddress {
    QString host;
    quint16 port = 0;
};

// "SCHEME://HOST:PORT", nothing after it but "/"; the port may be left out
// only where there is a default.
std::optional<GatewayAddress> parseGatewayAddress(const QString &text, int defaultPort = -1);

// A rate the serial line behind a gateway may run at, for wire times.
bool isGatewayBaudRate(int baud);

// Connects, waiting up to timeoutMs; then each frame goes out as one segment,
// at once.
bool connectToGateway(QTcpSocket &socket, const GatewayAddress &address, int timeoutMs);

} // namespace envpanel
