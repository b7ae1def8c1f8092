#pragma once

#include "link/GatewaySocket.h"
#include "link/Transport.h"
#include "modbustcp/Mbap.h"

#include <cstdint>

namespace envpanel {

// Modbus TCP to a gateway ("modbus-tcp://HOST[:PORT]", 502 unless told): each
// RTU frame the master writes goes out as its PDU under a transaction id of its
// own, the station as the unit id; a reply under that id comes back as the RTU
// frame the board would have sent, checksum and all, so the master matches its
// content as on a serial line. A reply under an earlier id answers a request
// that has already ended and is dropped.
class ModbusTcpTransport : public Transport
{
    Q_OBJECT

public:
    static constexpr int defaultBaudRate = 9600;

    explicit ModbusTcpTransport(QObject *parent = nullptr);
    ~ModbusTcpTransport() override;

    // Whether text names a Modbus TCP gateway: it begins with "modbus-tcp://".
    static bool isAddress(const QString &text);
    // "modbus-tcp://HOST[:PORT]"; false (and nothing changed) for another text or while open.
    bool setAddress(const QString &address);
    QString host() const { return m_gateway.host(); }
    quint16 port() const { return m_gateway.port(); }
    // The rate of the serial line behind the gateway, for wire times.
    bool setBaudRate(int baud);

    // After a lost connection, connect again by itself (GatewaySocket's
    // pauses) and say restored() once back. Off by default.
    void setReconnecting(bool on) { m_gateway.setReconnecting(on); }

    // Connects, waiting up to GatewaySocket::connectTimeoutMs.
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &frame) override;
    // Each reply is handed over whole as it comes: the frame says where it ends.
    void setReceiveThreshold(int) override {}
    void discardInput() override;
    int baudRate() const override { return m_baud; }
    QString name() const override;
    QString errorString() const override { return m_gateway.errorString(); }

private slots:
    void onReadyRead();
    void onGatewayLost();
    void onGatewayRestored();

private:
    // Takes what the socket holds; whole replies under the last id are handed over when handOver.
    void take(bool handOver);

    GatewaySocket m_gateway;
    int m_baud = defaultBaudRate;
    mbap::Assembler m_assembler;
    std::uint16_t m_transaction = 0;
};

} // namespace envpanel
