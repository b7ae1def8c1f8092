// Replies as the board sends them, and the bytes a noisy line turns them into.
#include "board/ReplyDecoder.h"
#include "board/ReplyMode.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

using namespace envpanel;

namespace {

// "-" marks a box the reply leaves as it is.
const QString untouched = QStringLiteral("-");
// The test compares whole lists, so a box the decoder leaves empty must still show as "-" at its
// own place among the four.
const QStringList noValues{untouched, untouched, untouched, untouched};
// Held as bytes and not as a QString, because a device information text may contain a byte that is
// not valid UTF-8, as the row with 0xB0 does.
const QByteArray noInfo("-");

// The span only borrows the array's bytes, so the QByteArray must outlive every use of it. A
// temporary lasts to the end of the full expression, long enough for a call that does not keep the
// span.
std::span<const std::uint8_t> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// A missing text becomes "-", which keeps a box left alone distinct from one that was set to an
// empty string.
QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : untouched;
}

} // namespace

// Qt Test runs each slot once for every row its _data partner adds. It finds them through the
// meta-object, so they have to stay slots.
class TestReplyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodeReply_data();
    void decodeReply();
    void scaledRegisterText_data();
    void scaledRegisterText();
    void wholeRegisterText_data();
    void wholeRegisterText();
};

// Each row states every result, also those its mode must leave alone. In these rows trusted turns
// false only for register and device information replies that fail as frames; in the other modes
// it stays true, even for an empty reply.
void TestReplyDecoder::decodeReply_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<bool>("trusted");

    // Station 01, function 03, byte count 08, four registers, two checksum bytes: 3 + 8 + 2 = 13
    // bytes. 0x0929 is 2345 and gives 23.45, 0x11D7 is 4567 and gives 45.67, 0x0064 is 100 and
    // 0x01C2 is 450.
    const QByteArray measurement = QByteArray::fromHex("010308092911d7006401c25bf2");
    const QStringList measured{"23.45", "45.67", "100", "450"};

    // Register reads.
    QTest::newRow("measurement") << int(MeasurementReply) << measurement << measured << untouched
                                 << noInfo << true;
    // The byte count, not the number of bytes received, sets where the frame ends; the three bytes
    // past the thirteenth must not enter the checksum.
    QTest::newRow("bytes after the frame")
        << int(MeasurementReply) << measurement + QByteArray::fromHex("00ff17")
        << measured << untouched << noInfo << true;
    QTest::newRow("bad checksum") << int(MeasurementReply)
                                  << QByteArray::fromHex("010308092911d7006401c25bf3") << noValues
                                  << untouched << noInfo << false;
    // The fourth register reads 0x0065 in place of 0x0064 at its low byte while the checksum is
    // still that of the sound frame, so no register may be shown, not even the unharmed ones.
    QTest::newRow("data bit flipped") << int(MeasurementReply)
                                      << QByteArray::fromHex("010308092911d7006501c25bf2")
                                      << noValues << untouched << noInfo << false;
    // Twelve of thirteen bytes: all registers are there, but half the checksum is missing.
    QTest::newRow("truncated") << int(MeasurementReply) << measurement.left(12) << noValues
                               << untouched << noInfo << false;
    QTest::newRow("header only") << int(MeasurementReply) << measurement.left(3) << noValues
                                 << untouched << noInfo << false;
    // Too short to hold even the byte count at index 2, which must not be read here.
    QTest::newRow("two bytes") << int(MeasurementReply) << measurement.left(2) << noValues
                               << untouched << noInfo << false;
    QTest::newRow("empty") << int(MeasurementReply) << QByteArray() << noValues << untouched
                           << noInfo << false;
    // The decoder takes byte 0 as the station and does not look for a later start. Read that way
    // the count is 03, and the checksum is sought in the wrong place.
    QTest::newRow("shifted by a noise byte")
        << int(MeasurementReply) << QByteArray::fromHex("00") + measurement << noValues
        << untouched << noInfo << false;
    // Five bytes. Were the code 02 taken for a byte count, the frame would need 3 + 2 + 2 = 7.
    QTest::newRow("exception reply") << int(MeasurementReply) << QByteArray::fromHex("018302c0f1")
                                     << noValues << untouched << noInfo << false;
    // Holds as a frame, but the function byte says the board refused the read.
    QTest::newRow("exception bit with registers")
        << int(MeasurementReply) << QByteArray::fromHex("0183020929560a") << noValues << untouched
        << noInfo << false;
    // Boxes without a register stay untouched; they are not filled with zeros.
    QTest::newRow("one register") << int(MeasurementReply) << QByteArray::fromHex("01030209297fca")
                                  << QStringList{"23.45", untouched, untouched, untouched}
                                  << untouched << noInfo << true;
    QTest::newRow("noise") << int(MeasurementReply) << QByteArray::fromHex("ffffffffffffff")
                           << noValues << untouched << noInfo << false;
    // A count of 0xFF asks for 3 + 255 + 2 = 260 bytes where 13 are held. The length has to be
    // checked before the checksum is read, or the read runs past the end.
    QTest::newRow("count beyond the bytes")
        << int(MeasurementReply) << QByteArray::fromHex("0103ff092911d7006401c25bf2") << noValues
        << untouched << noInfo << false;
    QTest::newRow("two registers") << int(MeasurementReply)
                                   << QByteArray::fromHex("010304092911d76469")
                                   << QStringList{"23.45", "45.67", untouched, untouched}
                                   << untouched << noInfo << true;
    // The checksum holds over an empty register block, so the reply is trusted although it fills
    // no box.
    QTest::newRow("no registers") << int(MeasurementReply) << QByteArray::fromHex("01030020f0")
                                  << noValues << untouched << noInfo << true;
    // Five data bytes make two whole registers; the fifth, 00, is half a register and is dropped.
    // The checksum still covers it.
    QTest::newRow("odd byte count") << int(MeasurementReply)
                                    << QByteArray::fromHex("010305092911d700693a")
                                    << QStringList{"23.45", "45.67", untouched, untouched}
                                    << untouched << noInfo << true;
    // A count of 0x14 is twenty bytes, ten registers. Only the first four have a box, and the rest
    // must not be written past them.
    QTest::newRow("ten registers")
        << int(MeasurementReply)
        << QByteArray::fromHex("010314092911d7006401c20001000200030004000500"
                               "06bca2")
        << measured << untouched << noInfo << true;
    // Function 04 is decoded just like function 03.
    QTest::newRow("input registers") << int(MeasurementReply)
                                     << QByteArray::fromHex("0104020929" "7ebe")
                                     << QStringList{"23.45", untouched, untouched, untouched}
                                     << untouched << noInfo << true;
    // 0xFF9C is 65436 - 65536 = -100, shown as -1.00. 0xFFFF shows as zero in either format, and
    // 0x8000 stays positive in the whole-number boxes.
    QTest::newRow("negative and unfitted") << int(MeasurementReply)
                                           << QByteArray::fromHex("010308ff9cffffffff8000e725")
                                           << QStringList{"-1.00", "0.00", "0", "32768"}
                                           << untouched << noInfo << true;
    // The same limits as in the scaledRegisterText rows, here through a full frame; the third box
    // shows 0xFFFE unsigned.
    QTest::newRow("around 20000") << int(MeasurementReply)
                                  << QByteArray::fromHex("0103084e204e21fffe0000d3a4")
                                  << QStringList{"200.00", "-455.35", "65534", "0"} << untouched
                                  << noInfo << true;

    // Address change: the new address stands at 3, no checksum is awaited.
    QTest::newRow("address change") << int(AddressChangeReply) << QByteArray::fromHex("01060b07")
                                    << noValues << "7" << noInfo << true;
    // Eight bytes, as long as the standard echo in the next row, yet the address is the FF at 3.
    // Length alone does not tell the two forms apart.
    QTest::newRow("address change 255")
        << int(AddressChangeReply) << QByteArray::fromHex("01060bff00020000") << noValues << "255"
        << noInfo << true;
    // Here index 3 is the low byte of the register number, 00, and the new address is the low byte
    // of the written value at 5.
    QTest::newRow("address change, standard echo") << int(AddressChangeReply) << QByteArray::fromHex("01060b000007ca2c")
                                                   << noValues << "7" << noInfo << true;
    // Three bytes end just before index 3, so there is no address to show.
    QTest::newRow("address change too short")
        << int(AddressChangeReply) << QByteArray::fromHex("01060b") << noValues << untouched
        << noInfo << true;
    QTest::newRow("address change empty") << int(AddressChangeReply) << QByteArray() << noValues
                                          << untouched << noInfo << true;

    // Address read: the board answers from its own address.
    QTest::newRow("address read") << int(AddressReadReply) << QByteArray::fromHex("07030200077186")
                                  << noValues << "7" << noInfo << true;
    // One byte is enough: the address comes from index 0, and the rest of the frame is not
    // required.
    QTest::newRow("address read one byte") << int(AddressReadReply) << QByteArray::fromHex("fa")
                                           << noValues << "250" << noInfo << true;
    // Zero is passed on as it is; this function does not check the range of addresses.
    QTest::newRow("address read zero") << int(AddressReadReply) << QByteArray::fromHex("00")
                                       << noValues << "0" << noInfo << true;
    QTest::newRow("address read empty") << int(AddressReadReply) << QByteArray() << noValues
                                        << untouched << noInfo << true;

    // Device information: ADDR 26 0B, eleven characters, checksum.
    const QByteArray info = QByteArray::fromHex("02260b45502d544830312d423033f431");
    QTest::newRow("device info") << int(DeviceInfoReply) << info << noValues << untouched
                                 << QByteArray("EP-TH01-B03") << true;
    // 0xB0 must come through unchanged. In the expected literal the escape ends at T, which is no
    // hex digit; a digit or a letter from A to F there would be drawn into it.
    QTest::newRow("device info raw byte")
        << int(DeviceInfoReply) << QByteArray::fromHex("02260b45502db05448303142303316" "63")
        << noValues << untouched << QByteArray("EP-\xb0TH01B03") << true;
    QTest::newRow("device info bytes after")
        << int(DeviceInfoReply) << info + QByteArray::fromHex("aa55") << noValues << untouched
        << QByteArray("EP-TH01-B03") << true;
    QTest::newRow("device info bad checksum")
        << int(DeviceInfoReply) << QByteArray::fromHex("02260b45502d544830312d423033f432")
        << noValues << untouched << noInfo << false;
    // Fifteen of the sixteen bytes, 3 + 11 + 2, so the checksum is incomplete.
    QTest::newRow("device info truncated") << int(DeviceInfoReply) << info.left(15) << noValues
                                           << untouched << noInfo << false;
    // Unlike the address modes, an empty reply counts as a failure here, because a checksum is
    // awaited.
    QTest::newRow("device info empty") << int(DeviceInfoReply) << QByteArray() << noValues
                                       << untouched << noInfo << false;
    QTest::newRow("device info shifted") << int(DeviceInfoReply) << QByteArray::fromHex("00") + info
                                         << noValues << untouched << noInfo << false;

    // Nothing awaited that is decoded.
    QTest::newRow("no request yet") << int(NoReply) << measurement << noValues << untouched
                                    << noInfo << true;
    QTest::newRow("coil write") << int(CoilWriteReply) << QByteArray::fromHex("01050000ff008c3a")
                                << noValues << untouched << noInfo << true;
    // A mode without a case of its own decodes nothing, even from a sound frame, and does not
    // report a fault.
    QTest::newRow("unknown mode 2") << 2 << measurement << noValues << untouched << noInfo << true;
    QTest::newRow("negative mode") << -1 << info << noValues << untouched << noInfo << true;
}

void TestReplyDecoder::decodeReply()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, values);
    QFETCH(QString, address);
    QFETCH(QByteArray, info);
    QFETCH(bool, trusted);

    // The qualifier is needed: inside this class the plain name finds the test slot decodeReply(),
    // which takes no arguments.
    const DecodedReply decoded = envpanel::decodeReply(short(mode), bytesOf(reply));
    QStringList texts;
    for (const auto &value : decoded.values)
        texts << textOf(value);
    QCOMPARE(texts, values);
    QCOMPARE(textOf(decoded.address), address);
    // Does not go through textOf(), whose conversion from UTF-8 would replace a lone 0xB0 and hide
    // what the decoder returned.
    const QByteArray decodedInfo =
        decoded.deviceInfo ? QByteArray::fromStdString(*decoded.deviceInfo) : noInfo;
    QCOMPARE(decodedInfo, info);
    QCOMPARE(decoded.trusted, trusted);
}

// Hundredths with two decimals. Values up to 20000 are positive and those above have 65536 taken
// off, so the sign does not follow the top bit.
void TestReplyDecoder::scaledRegisterText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("2345") << 2345 << "23.45";
    // The hundredths are padded to two digits: 5 must not become 0.5.
    QTest::newRow("5") << 5 << "0.05";
    QTest::newRow("50") << 50 << "0.50";
    QTest::newRow("0") << 0 << "0.00";
    QTest::newRow("20000") << 0x4E20 << "200.00";
    // 20001 - 65536 = -45535, the first value on the negative side.
    QTest::newRow("20001") << 0x4E21 << "-455.35";
    QTest::newRow("FF9C") << 0xFF9C << "-1.00";
    // -2 hundredths: the whole part is 0 and has no sign of its own, so the minus must be written
    // separately.
    QTest::newRow("FFFE") << 0xFFFE << "-0.02";
    // 0xFFFF is taken out before the sign rule, which would otherwise give -0.01.
    QTest::newRow("FFFF") << 0xFFFF << "0.00";
    QTest::newRow("8000") << 0x8000 << "-327.68";
}

void TestReplyDecoder::scaledRegisterText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(envpanel::scaledRegisterText(std::uint16_t(value))), text);
}

// No scaling and no negative side: 0xFFFF alone is special and reads as 0, while its neighbour
// 0xFFFE is printed as the unsigned number.
void TestReplyDecoder::wholeRegisterText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("FFFF") << 0xFFFF << "0";
    QTest::newRow("FFFE") << 0xFFFE << "65534";
    QTest::newRow("8000") << 0x8000 << "32768";
    QTest::newRow("100") << 100 << "100";
    QTest::newRow("0") << 0 << "0";
}

void TestReplyDecoder::wholeRegisterText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(envpanel::wholeRegisterText(std::uint16_t(value))), text);
}

// The decoder functions need no event loop, so no application object is created. The moc file has
// to be included below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestReplyDecoder)

#include "tst_replydecoder.moc"
