#include "link/GatewaySocket.h"

#include <QUrl>

namespace envpanel {

std::optional<GatewayAddress> parseGatewayAddress(const QString &text, int defaultPort)
{
    const QUrl url(text, QUrl::StrictMode);
    const int port = url.port(defaultPort);
    if (!url.isValid() || url.host().isEmpty() || port < 1 || port > 65535
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return std::nullopt;
    return GatewayAddress{url.host(), quint16(port)};
}

bool isGatewayBaudRate(int baud)
{
    return baud >= 50 && baud <= 4000000;
}

bool connectToGateway(QTcpSocket &socket, const GatewayAddress &address, int timeoutMs)
{
    socket.connectToHost(address.host, address.port);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

} // namespace envpanel
