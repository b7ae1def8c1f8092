// Modbus TCP's frames and what the line's server makes of a client's request:
// bytes in, bytes out, against frames written out by hand from the protocol.
#include "modbustcp/LineForwarding.h"
#include "modbustcp/Mbap.h"

#include <QTest>

using namespace envpanel;

namespace {

// Checks the conversions between Modbus TCP frames and the RTU frames of the serial line, in both
// directions, wholly in memory. Rows hold frames as hex text; bytes() turns that into input, and
// hex() turns results back into the same spelling, so a failure prints readable frames. The tests
// follow a request's path: a byte stream is cut into frames by the assembler, forwardingOf turns a
// frame into a line request or an exception code, and replyOf makes the client's answer from the
// outcome. The remaining two tests cover the opposite role, wrapping an RTU request in an MBAP
// header and giving an MBAP reply its checksum.
std::vector<std::uint8_t> bytes(const QString &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return {raw.begin(), raw.end()};
}

// Upper case with single spaces, exactly as the rows are written, because results are compared as
// text.
QString hex(std::span<const std::uint8_t> data)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()))
                                       .toHex(' ').toUpper());
}

// The PDU starts at the function code: the unit is passed separately, and neither a length nor a
// checksum belongs in it.
mbap::Frame frame(std::uint16_t transaction, std::uint8_t unit, const QString &pdu)
{
    mbap::Frame f;
    f.transaction = transaction;
    f.unit = unit;
    f.pdu = bytes(pdu);
    return f;
}

} // namespace

Q_DECLARE_METATYPE(envpanel::Outcome)
Q_DECLARE_METATYPE(envpanel::RequestKind)

class TestMbap : public QObject
{
    Q_OBJECT

private slots:
    void rtuRequestToMbap_data();
    void rtuRequestToMbap();
    void mbapReplyToRtu_data();
    void mbapReplyToRtu();
    void streamIntoFrames_data();
    void streamIntoFrames();
    void forwarding_data();
    void forwarding();
    void replyToClient_data();
    void replyToClient();
};

void TestMbap::rtuRequestToMbap_data()
{
    QTest::addColumn<QString>("rtu");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QString>("mbap"); // empty: no frame

    // The two checksum bytes go and six header bytes come in front. The length field counts the
    // unit and the PDU: 01 03 00 00 00 01 is six bytes, hence 00 06.
    QTest::newRow("read of one register") << "01 03 00 00 00 01 84 0A" << 1 << "00 01 00 00 00 06 01 03 00 00 00 01";
    QTest::newRow("transaction id high byte first")
            << "01 03 00 00 00 0A C5 CD" << 0x1234 << "12 34 00 00 00 06 01 03 00 00 00 0A";
    // The two nines are unrelated: 00 09 at the front is the transaction, the later 00 09 is the
    // length, one unit byte and eight of PDU.
    QTest::newRow("write of several registers")
            << "01 10 00 00 00 01 02 00 07 E7 92" << 9 << "00 09 00 00 00 09 01 10 00 00 00 01 02 00 07";
    // The same request as in the first row with its last byte 0B instead of 0A.
    QTest::newRow("checksum fails") << "01 03 00 00 00 01 84 0B" << 1 << "";
    // An address and two checksum bytes would leave no room for a function code.
    QTest::newRow("too short for a frame") << "01 84 0A" << 1 << "";
}

void TestMbap::rtuRequestToMbap()
{
    QFETCH(QString, rtu);
    QFETCH(int, transaction);
    QFETCH(QString, mbap);
    const auto request = mbap::fromRtu(bytes(rtu), std::uint16_t(transaction));
    QCOMPARE(request.has_value(), !mbap.isEmpty());
    if (request)
        QCOMPARE(hex(mbap::encode(*request)), mbap);
}

void TestMbap::mbapReplyToRtu_data()
{
    QTest::addColumn<QString>("mbap");
    QTest::addColumn<QString>("rtu");

    QTest::newRow("one register") << "00 01 00 00 00 05 01 03 02 00 01" << "01 03 02 00 01 79 84";
    // Length 0B is 11: the unit, function, byte count and eight data bytes. The RTU frame has 13,
    // the two more being the checksum, low byte first.
    QTest::newRow("the board's four readings")
            << "00 02 00 00 00 0B 01 03 08 09 29 11 D7 00 64 01 C2" << "01 03 08 09 29 11 D7 00 64 01 C2 5B F2";
    QTest::newRow("a gateway's target did not respond") << "00 07 00 00 00 03 01 83 0B" << "01 83 0B 00 F7";
}

// Goes through the assembler instead of building a frame by hand, so the header is parsed as it
// would be from a socket. The transaction has no place in RTU and is dropped.
void TestMbap::mbapReplyToRtu()
{
    QFETCH(QString, mbap);
    QFETCH(QString, rtu);
    mbap::Assembler assembler;
    assembler.feed(bytes(mbap));
    const auto reply = assembler.next();
    QVERIFY(reply);
    QCOMPARE(hex(mbap::toRtu(reply->unit, reply->pdu)), rtu);
}

void TestMbap::streamIntoFrames_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QStringList>("frames"); // what each whole frame encodes back to
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("midFrame");

    const QString read = "00 01 00 00 00 06 01 03 00 00 00 04";
    const QString other = "00 02 00 00 00 06 02 04 00 01 00 02";
    const auto pending = int(mbap::Assembler::State::Pending);
    const auto malformed = int(mbap::Assembler::State::Malformed);
    const auto oversized = int(mbap::Assembler::State::Oversized);

    QTest::newRow("one frame") << QStringList{read} << QStringList{read} << pending << false;
    QStringList byByte = read.split(' ');
    // Twelve chunks of one byte: the frame must appear after the last one and not before.
    QTest::newRow("a byte at a time") << byByte << QStringList{read} << pending << false;
    QTest::newRow("two frames in one piece") << QStringList{read + " " + other} << QStringList{read, other} << pending
                                             << false;
    // The length asks for six bytes after it and two are there, so the assembler is pending and in
    // the middle of a frame.
    QTest::newRow("half a frame") << QStringList{"00 01 00 00 00 06 01 03"} << QStringList{} << pending << true;
    // Read as a header, the third and fourth bytes are 4C 4C, where Modbus TCP requires a protocol
    // identifier of zero.
    QTest::newRow("text, not a frame") << QStringList{"48 45 4C 4C 4F 0D 0A"} << QStringList{} << malformed << false;
    QTest::newRow("length 65535") << QStringList{"00 01 00 00 FF FF 01"} << QStringList{} << malformed << false;
    QTest::newRow("length 255, one past the longest") << QStringList{"00 01 00 00 00 FF 01"} << QStringList{}
                                                      << malformed << false;
    QTest::newRow("length 1, no function code") << QStringList{"00 01 00 00 00 01 01"} << QStringList{} << malformed
                                                << false;
    // The second header has protocol identifier 00 01. The good frame before it must still be
    // handed out, and the bad one is recognised from six bytes, before its unit arrives.
    QTest::newRow("a bad header after a good frame")
            << QStringList{read + " 00 02 00 01 00 06"} << QStringList{read} << malformed << false;
    // Length FE is 254: the unit, the function code and 252 zeros. That is a PDU of 253 bytes, the
    // most Modbus allows, and 260 bytes with the header.
    QTest::newRow("the longest frame") << QStringList{"00 01 00 00 00 FE 01 10" + QString(" 00").repeated(252)}
                                       << QStringList{"00 01 00 00 00 FE 01 10" + QString(" 00").repeated(252)}
                                       << pending << false;
    // 100 frames of 12 bytes are 1200 bytes, more than four of the longest frames at 260 each,
    // 1040. Nothing is handed out, although the piece begins with whole frames.
    QTest::newRow("more than four frames waiting in one piece")
            << QStringList{(read + " ").repeated(100).trimmed()} << QStringList{} << oversized << false;
}

void TestMbap::streamIntoFrames()
{
    QFETCH(QStringList, chunks);
    QFETCH(QStringList, frames);
    QFETCH(int, state);
    QFETCH(bool, midFrame);
    mbap::Assembler assembler;
    QStringList taken;
    for (const QString &chunk : chunks) {
        assembler.feed(bytes(chunk));
        // Drains the assembler after each chunk, since one chunk can complete several frames, as
        // in the row with two frames in one piece.
        while (const auto frame = assembler.next())
            taken << hex(mbap::encode(*frame));
    }
    QCOMPARE(taken, frames);
    QCOMPARE(int(assembler.state()), state);
    // False in the malformed and oversized rows as well: midFrame() is for a frame that may still
    // be completed.
    QCOMPARE(assembler.midFrame(), midFrame);
}

void TestMbap::forwarding_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("pdu");
    QTest::addColumn<bool>("allowWrite");
    QTest::addColumn<int>("exception"); // 0: onto the line
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QString>("onLine");

    // In the rows that expect an exception the kind is only a filler, as the test compares it when
    // there is a request.
    QTest::newRow("read of the four readings") << 1 << "03 00 00 00 04" << false << 0 << RequestKind::Measurement
                                               << "01 03 00 00 00 04 44 09";
    QTest::newRow("input registers") << 1 << "04 00 02 00 02" << false << 0 << RequestKind::Measurement
                                     << "01 04 00 02 00 02 D0 0B";
    // Unit 250 is FA on the line, and the read is classed as an address read, not a measurement.
    QTest::newRow("the address read at 250") << 250 << "03 00 00 00 01" << false << 0 << RequestKind::AddressRead
                                             << "FA 03 00 00 00 01 91 81";
    // The next row sends the same bytes with writes allowed, so only the flag separates exception
    // 1, illegal function, from a request classed as an address change.
    QTest::newRow("register write, reads only") << 1 << "06 0B 00 00 07" << false << 1 << RequestKind::Measurement << "";
    QTest::newRow("register write, writes allowed") << 1 << "06 0B 00 00 07" << true << 0
                                                    << RequestKind::AddressChange << "01 06 0B 00 00 07 CA 2C";
    QTest::newRow("coil write, reads only") << 1 << "05 00 00 FF 00" << false << 1 << RequestKind::Measurement << "";
    QTest::newRow("coil write, writes allowed") << 1 << "05 00 00 FF 00" << true << 0 << RequestKind::CoilWrite
                                                << "01 05 00 00 FF 00 8C 3A";
    QTest::newRow("device information, reads only") << 1 << "26 00 00 00 05" << false << 1
                                                    << RequestKind::Measurement << "";
    // Function 10 hex is refused even with writes allowed: the flag opens single register and coil
    // writes, not this one.
    QTest::newRow("several registers, writes allowed") << 1 << "10 00 00 00 01 02 00 07" << true << 1
                                                       << RequestKind::Measurement << "";
    QTest::newRow("no registers") << 1 << "03 00 00 00 00" << false << 3 << RequestKind::Measurement << "";
    // 7E is 126, one more than the 125 registers a Modbus read may ask for. Like the zero count
    // above, it gets exception 3, illegal data value.
    QTest::newRow("126 registers") << 1 << "03 00 00 00 7E" << false << 3 << RequestKind::Measurement << "";
    QTest::newRow("a read cut short") << 1 << "03 00 00 00" << false << 3 << RequestKind::Measurement << "";
    QTest::newRow("no function code") << 1 << "" << false << 1 << RequestKind::Measurement << "";
}

void TestMbap::forwarding()
{
    QFETCH(int, unit);
    QFETCH(QString, pdu);
    QFETCH(bool, allowWrite);
    QFETCH(int, exception);
    QFETCH(RequestKind, kind);
    QFETCH(QString, onLine);
    const Forwarding forwarding = forwardingOf(frame(5, std::uint8_t(unit), pdu), allowWrite);
    QCOMPARE(int(forwarding.exception), exception);
    // A frame gives either a request or an exception code, never both and never neither.
    QCOMPARE(forwarding.request.has_value(), exception == 0);
    if (forwarding.request) {
        QCOMPARE(forwarding.request->kind, kind);
        QCOMPARE(hex(forwarding.request->frame), onLine);
    }
}

void TestMbap::replyToClient_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("reply");

    // The client's transaction 42 comes back as 00 2A, and the line's checksum is taken off.
    QTest::newRow("accepted") << Outcome::Accepted << "01 03 02 00 01 79 84" << "00 2A 00 00 00 05 01 03 02 00 01";
    QTest::newRow("refused by the board") << Outcome::Exception << "01 83 02 C0 F1" << "00 2A 00 00 00 03 01 83 02";
    QTest::newRow("silent") << Outcome::Silent << "" << "00 2A 00 00 00 03 01 83 0B";
    // The received bytes look like a reading of 1 but end in 85 instead of 84, so the client gets
    // exception 0B, target failed to respond, and none of the data. The 83 is function 03 with its
    // top bit set.
    QTest::newRow("checksum failed on every try") << Outcome::Checksum << "01 03 02 00 01 79 85"
                                                  << "00 2A 00 00 00 03 01 83 0B";
    // The answer keeps unit 01, which the client asked, not the 02 that replied.
    QTest::newRow("another station answered") << Outcome::WrongStation << "02 03 02 00 01 3D 84"
                                              << "00 2A 00 00 00 03 01 83 0B";
    // 0A, gateway path unavailable, tells a missing port from a station that does not answer, 0B.
    QTest::newRow("the port went away") << Outcome::PortLost << "" << "00 2A 00 00 00 03 01 83 0A";
}

void TestMbap::replyToClient()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, received);
    QFETCH(QString, reply);
    const std::vector<std::uint8_t> frameBytes = bytes(received);
    QCOMPARE(hex(mbap::encode(replyOf(frame(42, 1, "03 00 00 00 01"), outcome, frameBytes))), reply);
}

// Only plain function calls are tested, so no application object or event loop is made.
QTEST_APPLESS_MAIN(TestMbap)
#include "tst_mbap.moc"
