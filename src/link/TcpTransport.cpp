/*
 * Gathers what the gateway's socket delivers and passes it on in batches, as a serial port would.
 * onReadyRead() fills m_buffer; handOver() empties it once the threshold is reached or the m_quiet
 * timer finds the connection silent. Each batch that leaves the buffer below the threshold
 * restarts that timer. A lost connection first delivers what is buffered and then reports the
 * loss.
 */
#include "link/TcpTransport.h"

#include "link/WireTime.h"

namespace envpanel {

namespace {

// A flood must not grow the buffer without bound: as the serial control's.
constexpr qsizetype bufferLimit = 4096;

} // namespace

TcpTransport::TcpTransport(QObject *parent)
    : Transport(parent), m_gateway(QStringLiteral("tcp"))
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &TcpTransport::onLineQuiet);
    connect(&m_gateway, &GatewaySocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(&m_gateway, &GatewaySocket::lost, this, &TcpTransport::onGatewayLost);
    connect(&m_gateway, &GatewaySocket::restored, this, &TcpTransport::onGatewayRestored);
}

// m_quiet and m_buffer are declared after m_gateway and so destroyed before it. Without the
// disconnect, a signal from the socket's own teardown could run a slot that uses them.
TcpTransport::~TcpTransport()
{
    disconnect(&m_gateway, nullptr, this, nullptr);
}

bool TcpTransport::isAddress(const QString &text)
{
    return text.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

// The address is parsed in full before anything is stored, so a refused one leaves the old gateway
// in place.
bool TcpTransport::setAddress(const QString &address)
{
    if (m_gateway.isOpen() || !isAddress(address))
        return false;
    const std::optional<GatewayAddress> gateway = parseGatewayAddress(address);
    if (!gateway)
        return false;
    m_gateway.setAddress(*gateway);
    return true;
}

bool TcpTransport::setBaudRate(int baud)
{
    if (!isGatewayBaudRate(baud))
        return false;
    m_baud = baud;
    return true;
}

bool TcpTransport::open()
{
    if (m_gateway.isOpen())
        return true;
    m_buffer.clear();
    return m_gateway.open();
}

void TcpTransport::close()
{
    m_quiet.stop();
    m_buffer.clear();
    m_gateway.close();
}

bool TcpTransport::isOpen() const
{
    return m_gateway.isOpen();
}

bool TcpTransport::write(const QByteArray &frame)
{
    return m_gateway.write(frame);
}

void TcpTransport::setReceiveThreshold(int bytes)
{
    m_threshold = qMax(0, bytes);
}

// Empties both places where bytes can wait, the buffer and the socket; the result of readAll() is
// dropped on purpose.
void TcpTransport::discardInput()
{
    m_quiet.stop();
    m_buffer.clear();
    m_gateway.readAll();
}

void TcpTransport::handOverWaiting()
{
    if (!m_gateway.isOpen())
        return;
    // The socket is drained completely, but only what fits under bufferLimit is kept: with 4000
    // bytes buffered, 96 more are taken and the rest is lost.
    m_buffer.append(m_gateway.readAll().left(bufferLimit - m_buffer.size()));
    m_quiet.stop();
    handOver();
}

QString TcpTransport::name() const
{
    return m_gateway.name();
}

// Rounds up to whole milliseconds, so the timer is not set shorter than the silent interval: at
// 9600 baud 3645 us becomes 4 ms, above 19200 baud 1750 us becomes 2 ms.
int TcpTransport::quietMs() const
{
    return int((frameGapUs(m_baud) + 999) / 1000);
}

void TcpTransport::onReadyRead()
{
    const QByteArray batch = m_gateway.readAll();
    if (batch.isEmpty())
        return;
    m_buffer.append(batch.left(bufferLimit - m_buffer.size()));
    // With a threshold of 0 neither branch runs: bytes only collect until handOverWaiting() or a
    // loss delivers them, or they are discarded.
    if (m_threshold > 0 && m_buffer.size() >= m_threshold) {
        m_quiet.stop();
        handOver();
    } else if (m_threshold > 0) {
        m_quiet.start(quietMs());
    }
}

void TcpTransport::onLineQuiet()
{
    if (m_threshold > 0)
        handOver();
}

// The buffer is swapped out before the signal, so a slot that calls discardInput() or close() from
// within received() cannot change the bytes being delivered.
void TcpTransport::handOver()
{
    if (m_buffer.isEmpty())
        return;
    QByteArray bytes;
    bytes.swap(m_buffer);
    emit received(bytes);
}

void TcpTransport::onGatewayLost()
{
    // What came before the end is still handed over.
    m_quiet.stop();
    handOver();
    m_buffer.clear();
    emit lineEvent(deviceGoneEvent);
    emit lost();
}

// The new connection starts with an empty buffer, so no bytes from before the loss can be joined
// to a new reply.
void TcpTransport::onGatewayRestored()
{
    m_buffer.clear();
    emit restored();
}

} // namespace envpanel
