/*
 * Carries the master's RTU frames over a Modbus TCP connection and turns the replies back into RTU
 * frames. write() gives each request the next transaction id; take() feeds what the socket holds
 * to the assembler and passes on only replies under the latest id. The assembler belongs to one
 * connection, so it is cleared whenever the connection is opened, closed, lost or restored.
 */
#include "modbustcp/ModbusTcpTransport.h"

namespace envpanel {

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

ModbusTcpTransport::ModbusTcpTransport(QObject *parent)
    : Transport(parent), m_gateway(QStringLiteral("modbus-tcp"))
{
    m_gateway.setAddress({QString(), mbap::defaultPort});
    connect(&m_gateway, &GatewaySocket::readyRead, this, &ModbusTcpTransport::onReadyRead);
    connect(&m_gateway, &GatewaySocket::lost, this, &ModbusTcpTransport::onGatewayLost);
    connect(&m_gateway, &GatewaySocket::restored, this, &ModbusTcpTransport::onGatewayRestored);
}

ModbusTcpTransport::~ModbusTcpTransport()
{
    // m_assembler is destroyed before m_gateway, so a signal from the gateway during its own
    // destruction must no longer reach the slots here.
    disconnect(&m_gateway, nullptr, this, nullptr);
}

bool ModbusTcpTransport::isAddress(const QString &text)
{
    return text.startsWith(QLatin1String("modbus-tcp://"), Qt::CaseInsensitive);
}

bool ModbusTcpTransport::setAddress(const QString &address)
{
    if (m_gateway.isOpen() || !isAddress(address))
        return false;
    // Parsed before anything is set, so a text that fails leaves the earlier address in place.
    const std::optional<GatewayAddress> gateway = parseGatewayAddress(address, mbap::defaultPort);
    if (!gateway)
        return false;
    m_gateway.setAddress(*gateway);
    return true;
}

bool ModbusTcpTransport::setBaudRate(int baud)
{
    if (!isGatewayBaudRate(baud))
        return false;
    // Only remembered for baudRate(); nothing is sent to the gateway.
    m_baud = baud;
    return true;
}

bool ModbusTcpTransport::open()
{
    if (m_gateway.isOpen())
        return true;
    m_assembler.clear();
    return m_gateway.open();
}

void ModbusTcpTransport::close()
{
    m_assembler.clear();
    m_gateway.close();
}

bool ModbusTcpTransport::isOpen() const
{
    return m_gateway.isOpen();
}

bool ModbusTcpTransport::write(const QByteArray &frame)
{
    // Closed: the gateway keeps the loss's reason, or says it is not connected.
    if (!m_gateway.isOpen())
        return m_gateway.write(frame);
    // The next id is only tried here and counted once the frame has passed, so a rejected frame
    // uses none up. The cast wraps 65535 to 0, as the increment below does.
    const std::optional<mbap::Frame> request = mbap::fromRtu(bytesOf(frame), std::uint16_t(m_transaction + 1));
    if (!request) {
        m_gateway.setErrorString(tr("%1: not a whole RTU frame to send").arg(name()));
        return false;
    }
    // Counted before the write: from here on, a reply to the previous request no longer matches.
    ++m_transaction;
    const std::vector<std::uint8_t> bytes = mbap::encode(*request);
    return m_gateway.write(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}

void ModbusTcpTransport::discardInput()
{
    // A frame cut in two stays: the stream would lose its place.
    if (m_gateway.isOpen())
        take(false);
}

QString ModbusTcpTransport::name() const
{
    return m_gateway.name();
}

void ModbusTcpTransport::onReadyRead()
{
    if (m_gateway.isOpen())
        take(true);
}

void ModbusTcpTransport::take(bool handOver)
{
    const QByteArray batch = m_gateway.readAll();
    // A failed stream cannot be picked up again, so the connection is given up instead of skipping
    // bytes.
    if (m_assembler.feed(bytesOf(batch)) != mbap::Assembler::State::Pending) {
        m_gateway.loseConnection(tr("%1 sent what is no Modbus TCP frame").arg(name()));
        return;
    }
    while (const std::optional<mbap::Frame> reply = m_assembler.next()) {
        // With request 8 sent last, a late reply under 7 is taken out of the stream but not passed
        // on. When input is discarded, that happens to every whole reply.
        if (!handOver || reply->transaction != m_transaction)
            continue;
        const std::vector<std::uint8_t> rtu = mbap::toRtu(reply->unit, reply->pdu);
        emit received(QByteArray(reinterpret_cast<const char *>(rtu.data()), qsizetype(rtu.size())));
        // A receiver of the signal may have closed the transport, which also cleared the
        // assembler.
        if (!m_gateway.isOpen())
            return;
    }
    // next() may have met a bad header behind the last good frame, after feed() had reported no
    // trouble.
    if (m_assembler.state() != mbap::Assembler::State::Pending)
        m_gateway.loseConnection(tr("%1 sent what is no Modbus TCP frame").arg(name()));
}

void ModbusTcpTransport::onGatewayLost()
{
    // Cleared before the signals go out, so a receiver that reacts at once finds no remains of the
    // old stream.
    m_assembler.clear();
    emit lineEvent(deviceGoneEvent);
    emit lost();
}

void ModbusTcpTransport::onGatewayRestored()
{
    // A new stream: nothing of the old one is waiting in it.
    m_assembler.clear();
    emit restored();
}

} // namespace envpanel
