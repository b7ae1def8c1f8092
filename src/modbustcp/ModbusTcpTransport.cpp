#include "modbustcp/ModbusTcpTransport.h"

#include "link/GatewaySocket.h"


namespace envpanel {

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

ModbusTcpTransport::ModbusTcpTransport(QObject *parent)
    : Transport(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &ModbusTcpTransport::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ModbusTcpTransport::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &ModbusTcpTransport::onErrorOccurred);
}

ModbusTcpTransport::~ModbusTcpTransport()
{
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

bool ModbusTcpTransport::isAddress(const QString &text)
{
    return text.startsWith(QLatin1String("modbus-tcp://"), Qt::CaseInsensitive);
}

bool ModbusTcpTransport::setAddress(const QString &address)
{
    if (m_open || !isAddress(address))
        return false;
    const std::optional<GatewayAddress> gateway = parseGatewayAddress(address, mbap::defaultPort);
    if (!gateway)
        return false;
    m_host = gateway->host;
    m_port = gateway->port;
    return true;
}

bool ModbusTcpTransport::setBaudRate(int baud)
{
    if (!isGatewayBaudRate(baud))
        return false;
    m_baud = baud;
    return true;
}

bool ModbusTcpTransport::open()
{
    if (m_open)
        return true;
    if (m_host.isEmpty()) {
        m_error = tr("No gateway address given");
        return false;
    }
    m_assembler.clear();
    if (!connectToGateway(m_socket, {m_host, m_port}, connectTimeoutMs)) {
        m_error = tr("Cannot connect to %1: %2").arg(name(), m_socket.errorString());
        m_closing = true;
        m_socket.abort();
        m_closing = false;
        return false;
    }
    m_error.clear();
    m_open = true;
    return true;
}

void ModbusTcpTransport::close()
{
    m_closing = true;
    m_open = false;
    m_assembler.clear();
    m_socket.abort();
    m_closing = false;
}

bool ModbusTcpTransport::isOpen() const
{
    return m_open;
}

bool ModbusTcpTransport::write(const QByteArray &frame)
{
    if (!m_open) {
        m_error = tr("%1 is not connected").arg(name());
        return false;
    }
    const std::optional<mbap::Frame> request = mbap::fromRtu(bytesOf(frame), std::uint16_t(m_transaction + 1));
    if (!request) {
        m_error = tr("%1: not a whole RTU frame to send").arg(name());
        return false;
    }
    ++m_transaction;
    const std::vector<std::uint8_t> bytes = mbap::encode(*request);
    const QByteArray out(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    if (m_socket.write(out) != out.size()) {
        m_error = tr("Cannot write to %1: %2").arg(name(), m_socket.errorString());
        return false;
    }
    m_socket.flush();
    return true;
}

void ModbusTcpTransport::discardInput()
{
    // A frame cut in two stays: the stream would lose its place.
    if (m_open)
        take(false);
}

QString ModbusTcpTransport::name() const
{
    return QStringLiteral("modbus-tcp://%1:%2").arg(m_host).arg(m_port);
}

void ModbusTcpTransport::onReadyRead()
{
    if (m_open)
        take(true);
}

void ModbusTcpTransport::take(bool handOver)
{
    const QByteArray batch = m_socket.readAll();
    if (m_assembler.feed(bytesOf(batch)) != mbap::Assembler::State::Pending) {
        m_error = tr("%1 sent what is no Modbus TCP frame").arg(name());
        loseConnection();
        return;
    }
    while (const std::optional<mbap::Frame> reply = m_assembler.next()) {
        if (!handOver || reply->transaction != m_transaction)
            continue;
        const std::vector<std::uint8_t> rtu = mbap::toRtu(reply->unit, reply->pdu);
        emit received(QByteArray(reinterpret_cast<const char *>(rtu.data()), qsizetype(rtu.size())));
        if (!m_open)
            return;
    }
    if (m_assembler.state() != mbap::Assembler::State::Pending) {
        m_error = tr("%1 sent what is no Modbus TCP frame").arg(name());
        loseConnection();
    }
}

void ModbusTcpTransport::onDisconnected()
{
    if (m_open && !m_closing)
        loseConnection();
}

void ModbusTcpTransport::onErrorOccurred(QAbstractSocket::SocketError error)
{
    if (!m_open || m_closing)
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketResourceError:
        m_error = tr("%1: %2").arg(name(), m_socket.errorString());
        loseConnection();
        break;
    default:
        break;
    }
}

void ModbusTcpTransport::loseConnection()
{
    if (!m_open)
        return;
    m_error = m_error.isEmpty() ? tr("%1 closed the connection").arg(name()) : m_error;
    close();
    emit lineEvent(deviceGoneEvent);
    emit lost();
}

} // namespace envpanel
