// Both transports in front of the simulated board: the serial port on its
// pseudo-terminal, and RTU over TCP through ser2net serving that terminal on
// 127.0.0.1. Whatever the board sends is handed over in receive events, short
// replies too, and a line that goes away is reported once.
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

#include "support/BoardSimProcess.h"
#include "support/MissingPeer.h"
#include "support/Ser2NetProcess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace envpanel;

namespace {

// Runs the serial and the TCP transport through the same checks against a live simulated board. A
// row's Kind decides what Line::start builds: the transport sits on the board's terminal directly,
// or reaches it through the gateway. A request written to the transport travels to the board, and
// the answer returns as received signals, which a QSignalSpy collects and joined() puts back into
// one byte string. Spies have to be attached after start, which creates the transport, and before
// the write or the stop whose signals they count. Address parsing is tested apart from this, with
// no connection opened.
enum class Kind { Serial, Tcp };

// The default measurement read, 01 03 00 00 00 04 44 09.
const QByteArray measurementRead = QByteArray::fromHex("010300000004" "4409");

// The board's line as one transport or the other, with the gateway if any.
struct Line
{
    // Members are destroyed in reverse order, so the transport goes first, then the gateway, then
    // the board. Moving the transport up would take the far end away while the transport still
    // exists.
    BoardSimProcess board;
    Ser2NetProcess gateway;
    std::unique_ptr<Transport> transport;

    // Builds from the far end inwards: the board must run before its device path can go to the
    // gateway or the serial transport, and the gateway must run before its address is known. The
    // first step that fails stops the rest and leaves its reason in why.
    bool start(Kind kind, const QStringList &boardOptions, QString *why)
    {
        if (!board.start(boardOptions)) {
            *why = board.errorString();
            return false;
        }
        if (kind == Kind::Serial) {
            auto serial = std::make_unique<SerialTransport>();
            serial->setDevicePath(board.devicePath());
            serial->setSettings(QStringLiteral("9600,N,8,1"));
            transport = std::move(serial);
        } else {
            if (!gateway.start(board.devicePath(), 9600)) {
                *why = gateway.errorString();
                return false;
            }
            auto tcp = std::make_unique<TcpTransport>();
            if (!tcp->setAddress(gateway.address())) {
                *why = QStringLiteral("address refused: ") + gateway.address();
                return false;
            }
            transport = std::move(tcp);
        }
        if (!transport->open()) {
            *why = transport->errorString();
            return false;
        }
        return true;
    }
};

// Drops the boundaries between events, so a reply that came in one piece and one that came in
// thirteen compare equal.
QByteArray joined(const QSignalSpy &spy)
{
    QByteArray all;
    for (const QList<QVariant> &event : spy)
        all += event.at(0).toByteArray();
    return all;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void replyIsHandedOver_data();
    void replyIsHandedOver();
    void tcpAddresses_data();
    void tcpAddresses();
    void lostLineIsReported_data();
    void lostLineIsReported();
};

void TestTransport::replyIsHandedOver_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("boardOptions");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("events");

    // Raw register values in hex: 0929 is 2345 and 11D7 is 4567, both in hundredths, while 0064 is
    // 100 and 01C2 is 450.
    const QStringList fixed{QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")};
    // A reading of 23.45 °C, 45.67 %, 100 lx and 450 ppm as the board sends it.
    const QByteArray reading = QByteArray::fromHex("010308092911D7006401C25BF2");
    for (Kind kind : {Kind::Serial, Kind::Tcp}) {
        const char *name = kind == Kind::Serial ? "serial" : "tcp";
        QTest::addRow("%s: whole reply at the threshold", name)
            << kind << fixed << reading << 1;
        // The -1 leaves the number of events unchecked, since how many bytes each event carries
        // here depends on timing.
        QTest::addRow("%s: line model, byte by byte", name)
            << kind << (fixed + QStringList{"--line-model", "--fifo", "1"}) << reading << -1;
        // A refusal is five bytes, short of the threshold: seen once the line is quiet.
        QTest::addRow("%s: exception reply", name)
            << kind << (fixed + QStringList{"--exception", "2"})
            << QByteArray::fromHex("018302C0F1") << 1;
        // The five bytes are 01 03 08 09 29: the count promises eight data bytes and two arrive.
        // The transport must still hand them over, as judging a frame is not its work.
        QTest::addRow("%s: reply cut short", name)
            << kind << (fixed + QStringList{"--truncate", "5"}) << reading.left(5) << 1;
    }
}

void TestTransport::replyIsHandedOver()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, boardOptions);
    QFETCH(QByteArray, expected);
    QFETCH(int, events);

    if (kind == Kind::Tcp && !Ser2NetProcess::available())
        ENVPANEL_SKIP_WITHOUT_PEER("ser2net is not installed");
    Line line;
    QString why;
    QVERIFY2(line.start(kind, boardOptions, &why), qPrintable(why));
    // Both spies are in place before the request goes out, so no early byte is missed. The
    // threshold set below is the length of a whole reply: address, function and count, eight data
    // bytes and two of checksum make 13.
    QSignalSpy received(line.transport.get(), &Transport::received);
    QSignalSpy other(line.transport.get(), &Transport::lineEvent);
    line.transport->setReceiveThreshold(13);

    QVERIFY(line.transport->write(measurementRead));
    // Joins the events anew on each try while the event loop runs, until the bytes match or 5 s
    // are over.
    QTRY_COMPARE_WITH_TIMEOUT(joined(received), expected, 5000);
    if (events > 0)
        QCOMPARE(received.size(), events);
    // An ordinary exchange, even a refused or shortened one, must raise no line event.
    QCOMPARE(other.size(), 0);
}

void TestTransport::tcpAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");

    QTest::newRow("host and port") << "tcp://127.0.0.1:4001" << true << "tcp://127.0.0.1:4001";
    QTest::newRow("host name") << "tcp://gateway.local:502" << true << "tcp://gateway.local:502";
    // The slash is accepted but left out of name(), so both spellings give the same name.
    QTest::newRow("trailing slash") << "tcp://10.0.0.7:502/" << true << "tcp://10.0.0.7:502";
    QTest::newRow("no port") << "tcp://127.0.0.1" << false << "";
    QTest::newRow("port zero") << "tcp://127.0.0.1:0" << false << "";
    // One past 65535, the highest port a TCP header can hold.
    QTest::newRow("port too high") << "tcp://127.0.0.1:65536" << false << "";
    QTest::newRow("no host") << "tcp://:502" << false << "";
    QTest::newRow("a path") << "tcp://127.0.0.1:502/bus" << false << "";
    QTest::newRow("another scheme") << "udp://127.0.0.1:502" << false << "";
    QTest::newRow("a device") << "/dev/ttyUSB0" << false << "";
}

void TestTransport::tcpAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, name);

    TcpTransport transport;
    QCOMPARE(transport.setAddress(text), accepted);
    if (accepted)
        QCOMPARE(transport.name(), name);
    // Holds for refused addresses too: the rate is there without any setting or connection.
    QCOMPARE(transport.baudRate(), 9600);
    QVERIFY(!transport.write(measurementRead));
}

void TestTransport::lostLineIsReported_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("serial: the board goes away") << Kind::Serial;
    QTest::newRow("tcp: the gateway goes away") << Kind::Tcp;
}

void TestTransport::lostLineIsReported()
{
    QFETCH(Kind, kind);
    if (kind == Kind::Tcp && !Ser2NetProcess::available())
        ENVPANEL_SKIP_WITHOUT_PEER("ser2net is not installed");
    Line line;
    QString why;
    QVERIFY2(line.start(kind, {}, &why), qPrintable(why));
    QSignalSpy lost(line.transport.get(), &Transport::lost);
    QSignalSpy other(line.transport.get(), &Transport::lineEvent);

    // For TCP only the gateway stops; the board behind it keeps running, so the loss is seen on
    // the socket alone.
    if (kind == Kind::Serial)
        line.board.stop();
    else
        line.gateway.stop();
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QVERIFY(!line.transport->isOpen());
    QVERIFY(!line.transport->write(measurementRead));
    QVERIFY(!line.transport->errorString().isEmpty());
    // There is no further wait here: the line event must have come by the time the wait for lost
    // ends.
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.first().at(0).toInt(), Transport::deviceGoneEvent);
}

// Serial port and socket signals need an event loop, so this test has a core application, though
// no GUI.
QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
