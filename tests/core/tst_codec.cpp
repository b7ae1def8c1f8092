// Checksum, hex texts and request frames against the board's worked examples.
#include "core/Crc16.h"
#include "core/HexText.h"
#include "board/Request.h"

#include <QByteArray>
#include <QTest>

using namespace envpanel;

namespace {

// A view, not a copy: it is valid while the byte array lives and stays unchanged. The cast to
// unsigned bytes keeps FF at 255 where char is signed.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Copies the frame, so the result outlives the temporary that withChecksum() returns in the rows
// below.
QByteArray frameBytes(const RequestFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Some slots share their names with the functions they test, so their
// bodies call those as envpanel::.
class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void crc16_data();
    void crc16();
    void checksumHolds_data();
    void checksumHolds();
    void byteHex_data();
    void byteHex();
    void hexTexts_data();
    void hexTexts();
    void requestFrames_data();
    void requestFrames();
    void replyLengths();
    void replyLengthOfRequest_data();
    void replyLengthOfRequest();
};

void TestCodec::crc16_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint16>("crc");

    // The register value: high byte << 8 | low byte; on the line the low byte goes first.
    QTest::newRow("01 03 00 00 00 04") << QByteArray::fromHex("010300000004") << quint16(0x0944);
    QTest::newRow("FA 03 00 00 00 01") << QByteArray::fromHex("fa0300000001") << quint16(0x8191);
    QTest::newRow("02 03 00 00 00 04") << QByteArray::fromHex("020300000004") << quint16(0x3A44);
    QTest::newRow("01 06 0B 00 00 02") << QByteArray::fromHex("01060b000002") << quint16(0x2F0A);
    QTest::newRow("02 26 00 00 00 05") << QByteArray::fromHex("022600000005") << quint16(0x3DC8);
    QTest::newRow("01 05 00 00 FF 00") << QByteArray::fromHex("01050000ff00") << quint16(0x3A8C);
    // Address, function, byte count 8 and four registers, without the checksum. The value F25B
    // goes on the line as 5B F2, which is how the "reply" row of checksumHolds_data ends.
    QTest::newRow("measurement reply") << QByteArray::fromHex("010308092911d7006401c2")
                                       << quint16(0xF25B);
    // The check value of the CRC-16/MODBUS catalogue entry.
    QTest::newRow("123456789") << QByteArray("123456789") << quint16(0x4B37);
    // With no byte to work in, the register keeps its starting value.
    QTest::newRow("empty") << QByteArray() << quint16(0xFFFF);
}

void TestCodec::crc16()
{
    QFETCH(QByteArray, data);
    QFETCH(quint16, crc);
    QCOMPARE(crc16Modbus(bytesOf(data)), crc);
}

void TestCodec::checksumHolds_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("holds");

    QTest::newRow("request") << QByteArray::fromHex("0103000000044409") << true;
    QTest::newRow("reply") << QByteArray::fromHex("010308092911d7006401c25bf2") << true;
    // The right checksum with its high byte first, 09 44 instead of 44 09, must be refused.
    QTest::newRow("bytes swapped") << QByteArray::fromHex("0103000000040944") << false;
    QTest::newRow("last bit flipped") << QByteArray::fromHex("0103000000044408") << false;
    // The register count is changed from 4 to 5 under the old checksum.
    QTest::newRow("data bit flipped") << QByteArray::fromHex("0103000000054409") << false;
    // Two bytes would be the checksum of nothing (FF FF); too short to be a frame.
    QTest::newRow("FF FF") << QByteArray::fromHex("ffff") << false;
    // One byte or none leaves no room for the two checksum bytes, so the length has to be looked
    // at before the end of the frame is.
    QTest::newRow("one byte") << QByteArray::fromHex("01") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCodec::checksumHolds()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, holds);
    // Without envpanel:: the name would find this slot, which takes no arguments.
    QCOMPARE(envpanel::checksumHolds(bytesOf(frame)), holds);
}

void TestCodec::byteHex_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("text");

    // The rows sit on both sides of each change in the digits: 9 to 10 brings in the letters, 15
    // to 16 the second digit. A leading zero is kept and letters are upper case.
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("10") << 10 << "0A";
    QTest::newRow("15") << 15 << "0F";
    QTest::newRow("16") << 16 << "10";
    QTest::newRow("171") << 171 << "AB";
    QTest::newRow("255") << 255 << "FF";
}

void TestCodec::byteHex()
{
    QFETCH(int, byte);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(envpanel::byteHex(std::uint8_t(byte))), text);
}

void TestCodec::hexTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("receive");

    // The two texts differ just in where the blank goes: after each byte in the request text,
    // before each byte in the receive text.
    QTest::newRow("request frame") << QByteArray::fromHex("0103000000044409")
                                   << "01 03 00 00 00 04 44 09 "
                                   << " 01 03 00 00 00 04 44 09";
    QTest::newRow("measurement reply") << QByteArray::fromHex("010308092911d7006401c25bf2")
                                       << "01 03 08 09 29 11 D7 00 64 01 C2 5B F2 "
                                       << " 01 03 08 09 29 11 D7 00 64 01 C2 5B F2";
    QTest::newRow("one byte") << QByteArray::fromHex("0a") << "0A " << " 0A";
    // No bytes give no text, not a lone blank.
    QTest::newRow("empty") << QByteArray() << "" << "";
}

void TestCodec::hexTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, request);
    QFETCH(QString, receive);
    QCOMPARE(QString::fromStdString(requestHexText(bytesOf(bytes))), request);
    QCOMPARE(QString::fromStdString(receiveHexText(bytesOf(bytes))), receive);
}

void TestCodec::requestFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");

    // The arguments 1, 3, 0, 4 become 01 03 00 00 00 04, and withChecksum() adds 44 09.
    QTest::newRow("measurement station 1")
        << frameBytes(withChecksum(measurementHead(1, 3, 0, 4))) << QByteArray::fromHex("0103000000044409");
    QTest::newRow("measurement station 2")
        << frameBytes(withChecksum(measurementHead(2, 3, 0, 4))) << QByteArray::fromHex("020300000004443a");
    // The station is the board's present address, 1; the new one, 2, goes into the last byte
    // before the checksum.
    QTest::newRow("address change 1 to 2")
        << frameBytes(withChecksum(addressChangeHead(1, 2))) << QByteArray::fromHex("01060b0000020a2f");
    // Takes no station: the request goes to FA, which is 250, since the board's own address is
    // what is being asked for.
    QTest::newRow("address read")
        << frameBytes(withChecksum(addressReadHead())) << QByteArray::fromHex("fa03000000019181");
    QTest::newRow("device info station 2")
        << frameBytes(withChecksum(deviceInfoHead(2))) << QByteArray::fromHex("022600000005c83d");
    // The station is followed by four single bytes, so 255, 0 become FF 00.
    QTest::newRow("coil write")
        << frameBytes(withChecksum(coilWriteHead(1, 0, 0, 255, 0))) << QByteArray::fromHex("01050000ff008c3a");
    // The head is written out by hand here, so a failure of this row points at withChecksum() and
    // not at a function that builds heads.
    QTest::newRow("withChecksum")
        << frameBytes(withChecksum({0x01, 0x03, 0x00, 0x00, 0x00, 0x04}))
        << QByteArray::fromHex("0103000000044409");
}

void TestCodec::requestFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex, so a mismatch is printed as readable bytes.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestCodec::replyLengths()
{
    // Address, function, byte count, two bytes a register, checksum.
    QCOMPARE(measurementReplyLength(4), 13);
    QCOMPARE(measurementReplyLength(10), 25);
    QCOMPARE(measurementReplyLength(1), 7);
}

void TestCodec::replyLengthOfRequest_data()
{
    // The kind travels as an int and is cast back to RequestKind in replyLengthOfRequest().
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("length");

    const int measurement = int(RequestKind::Measurement);
    QTest::newRow("read of 4") << measurement << QByteArray::fromHex("010300000004") << 13;
    // The count byte is hex 10, so sixteen registers are asked for: 5 + 2 * 16 = 37.
    QTest::newRow("read of 10") << measurement << QByteArray::fromHex("010300000010") << 37;
    QTest::newRow("read of 1") << measurement << QByteArray::fromHex("010300000001") << 7;
    // A read of nothing still has address, function, byte count and checksum: 5 bytes.
    QTest::newRow("read of 0") << measurement << QByteArray::fromHex("010300000000") << 5;
    // A byte count of 250 is the most one byte announces; 126 registers cannot be answered.
    QTest::newRow("read of 125") << measurement << QByteArray::fromHex("01030000007D") << 255;
    QTest::newRow("read of 126") << measurement << QByteArray::fromHex("01030000007E") << 0;
    // The board's own answer: present address, 06 0B, new address, checksum.
    QTest::newRow("address change") << int(RequestKind::AddressChange) << QByteArray::fromHex("01060b000002") << 6;
    // Address 03 02, one register, checksum.
    QTest::newRow("address read") << int(RequestKind::AddressRead) << QByteArray::fromHex("fa0300000001") << 7;
    // Address 26 0B, eleven characters, checksum.
    QTest::newRow("device information") << int(RequestKind::DeviceInfo) << QByteArray::fromHex("022600000005")
                                        << 16;
    // The standard echo.
    QTest::newRow("coil write") << int(RequestKind::CoilWrite) << QByteArray::fromHex("01050000ff00") << 8;
}

void TestCodec::replyLengthOfRequest()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, head);
    QFETCH(int, length);
    RequestHead bytes{};
    // Copies as many bytes as a head holds, whatever the row's length, so a new row must be at
    // least that long. The iterator stays valid after the temporary span is gone, because it
    // points into head.
    std::copy_n(bytesOf(head).begin(), bytes.size(), bytes.begin());
    // The length depends on the kind as well as the bytes: an address change is answered with 6
    // bytes, a coil write with 8.
    QCOMPARE(replyLength(makeRequest(RequestKind(kind), bytes)), length);
}

// No application object is created, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestCodec)

#include "tst_codec.moc"
