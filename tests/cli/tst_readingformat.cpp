// The lines a script reads: the four registers scaled as the window shows them,
// "." always, nothing for a sensor not fitted, and JSON that a JSON reader
// takes, keyed as the CSV's columns. The csv rows and their times are the
// log's, tested in tests/board.
#include "cli/ReadingFormat.h"

#include "board/ReadingCsv.h"
#include "board/ReplyDecoder.h"
#include "board/ReplyMode.h"
#include "support/PressureBoard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace envpanel;

namespace {

// Fills the registers from the first one on and leaves any further ones as Reading initialises
// them. The station is narrowed to eight bits, so it has to stay within 0 to 255.
Reading readingOf(int station, std::array<std::uint16_t, 4> registers)
{
    Reading reading;
    reading.station = std::uint8_t(station);
    for (std::size_t i = 0; i < registers.size(); ++i)
        reading.registers[i] = registers[i];
    return reading;
}

// Its offset is not UTC, and the tests expect the text back unchanged in each format, so a
// conversion to another time zone would show.
const std::string someTime = "2026-12-31T17:05:49.616+08:00";

} // namespace

class TestReadingFormat : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void jsonIsJson_data();
    void jsonIsJson();
    void fifthQuantity();
};

void TestReadingFormat::lines_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("text");

    // Hundredths for the first two, whole numbers for the others; 0xFFFF is a
    // sensor that is not fitted, and has no value; above 20000 the temperature
    // is negative.
    QTest::newRow("room") << 1 << QList<int>{0x0929, 0x11D7, 0x0064, 0x01C2}
                          << "1,23.45,45.67,100,450"
                          << "address 1  temperature 23.45 °C  humidity 45.67 %RH  illuminance 100 lx  CO2 450 ppm";
    // 0xFF38 is 65336, above 20000, so 65536 is taken off: -200 hundredths, or -2.00. The missing
    // CO2 value leaves the last CSV field empty but keeps its comma.
    QTest::newRow("below zero") << 250 << QList<int>{0xFF38, 0x0005, 0x0000, 0xFFFF}
                                << "250,-2.00,0.05,0,"
                                << "address 250  temperature -2.00 °C  humidity 0.05 %RH  illuminance 0 lx  CO2 —";
    // The two sides of the limit: 20000 is still 200.00, while 20001 - 65536 = -45535 gives
    // -455.35, here in the humidity, which follows the same rule. The whole numbers have no sign:
    // 0xFFFE stays 65534, one below the mark for a sensor not fitted.
    QTest::newRow("20000 and 20001") << 7 << QList<int>{0x4E20, 0x4E21, 0xFFFE, 0x2710}
                                     << "7,200.00,-455.35,65534,10000"
                                     << "address 7  temperature 200.00 °C  humidity -455.35 %RH  illuminance 65534 lx  CO2 10000 ppm";
    // Four commas remain, so the columns keep their places. In the text a dash stands for the
    // value and its unit together.
    QTest::newRow("not fitted") << 9 << QList<int>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}
                                << "9,,,,"
                                << "address 9  temperature —  humidity —  illuminance —  CO2 —";
}

void TestReadingFormat::lines()
{
    QFETCH(int, station);
    QFETCH(QList<int>, registers);
    QFETCH(QString, csv);
    QFETCH(QString, text);
    // The casts are needed because an int variable may not be narrowed to 16 bits inside braces.
    const Reading reading = readingOf(station, {std::uint16_t(registers[0]), std::uint16_t(registers[1]),
                                                std::uint16_t(registers[2]), std::uint16_t(registers[3])});
    // The row's text begins after the time, which is joined on by a comma here and by two spaces
    // in the text format.
    QCOMPARE(QString::fromStdString(readingLine(OutputFormat::Csv, someTime, reading)),
             QString::fromStdString(someTime) + ',' + csv);
    QCOMPARE(QString::fromStdString(readingLine(OutputFormat::Text, someTime, reading)),
             QString::fromStdString(someTime) + "  " + text);
}

void TestReadingFormat::jsonIsJson_data()
{
    QTest::addColumn<QList<int>>("registers");
    // The values are in register order, the same order as the list of keys in the test, which
    // pairs them by index.
    QTest::addColumn<QVariantList>("values"); // null: no value

    QTest::newRow("room") << QList<int>{0x0929, 0x11D7, 0x0064, 0x01C2} << QVariantList{23.45, 45.67, 100, 450};
    QTest::newRow("below zero, no CO2 sensor") << QList<int>{0xFF38, 0x0005, 0x0000, 0xFFFF}
                                               << QVariantList{-2.0, 0.05, 0, QVariant()};
}

void TestReadingFormat::jsonIsJson()
{
    QFETCH(QList<int>, registers);
    QFETCH(QVariantList, values);
    const Reading reading = readingOf(1, {std::uint16_t(registers[0]), std::uint16_t(registers[1]),
                                          std::uint16_t(registers[2]), std::uint16_t(registers[3])});
    const QByteArray line = QByteArray::fromStdString(readingLine(OutputFormat::Json, someTime, reading));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The keys are the CSV's columns.
    QCOMPARE(object.keys(), (QStringList{"co2_ppm", "humidity_rh", "illuminance_lux", "station", "temperature_c", "time"}));
    QCOMPARE(object["time"].toString(), QString::fromStdString(someTime));
    QCOMPARE(object["station"].toInt(), 1);
    // QJsonObject sorts its keys, so the parsed object can't show the order in which they were
    // written. That is why the start of the raw line is checked as well at the end.
    const QStringList keys{"temperature_c", "humidity_rh", "illuminance_lux", "co2_ppm"};
    for (qsizetype k = 0; k < keys.size(); ++k) {
        // A null QVariant stands for a sensor not fitted. Its key must still be there with null,
        // since isNull() is false for a key that is missing.
        if (values[k].isNull())
            QVERIFY2(object[keys[k]].isNull(), qPrintable(keys[k]));
        else
            QCOMPARE(object[keys[k]].toDouble(), values[k].toDouble());
    }
    // The order a reader of the line expects.
    QVERIFY(line.startsWith("{\"time\":\"2026-12-31T17:05:49.616+08:00\",\"station\":1,\"temperature_c\":"));
}

// A fifth register in the table comes through the decoder into every line.
void TestReadingFormat::fifthQuantity()
{
    // The same table goes to the decoder, the header and each line below, so that the fifth
    // register has its name, unit and scale throughout: 0x27AC is 10156, shown as 1015.6. The
    // reply's third byte, 0x0A, announces ten data bytes, two for each of the five registers.
    const BoardTable table = pressureBoard();
    // Five registers: 23.45 ℃, 45.67 %RH, 100 LUX, 450 PPM and 1015.6 hPa (0x27AC).
    const QByteArray reply = QByteArray::fromHex("01030A092911D7006401C227ACAA80");
    // The span does not copy the bytes, so reply has to live until the decoder returns.
    const DecodedReply decoded = decodeReply(
        MeasurementReply,
        std::span(reinterpret_cast<const std::uint8_t *>(reply.constData()), std::size_t(reply.size())), table);
    QVERIFY(decoded.trusted && decoded.reading);
    // QCOMPARE leaves the slot on a mismatch, so values[4] below is not read from a shorter list.
    // If the fifth value is absent, value_or gives an empty text and the comparison fails.
    QCOMPARE(decoded.values.size(), std::size_t(5));
    QCOMPARE(decoded.values[4].value_or(""), std::string("1015.6"));

    // A reference into decoded, which has to outlive it. The check above has made sure that there
    // is a reading.
    const Reading &reading = *decoded.reading;
    QCOMPARE(QString::fromStdString(readingCsvHeader(table)),
             QStringLiteral("time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm,pressure_hpa"));
    QCOMPARE(QString::fromStdString(readingLine(OutputFormat::Csv, someTime, reading, table)),
             QString::fromStdString(someTime) + ",1,23.45,45.67,100,450,1015.6");
    QCOMPARE(QString::fromStdString(readingLine(OutputFormat::Text, someTime, reading, table)),
             QString::fromStdString(someTime)
                 + "  address 1  temperature 23.45 °C  humidity 45.67 %RH  illuminance 100 lx  CO2 450 ppm  pressure 1015.6 hPa");
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(readingLine(OutputFormat::Json, someTime, reading, table)))
            .object();
    QCOMPARE(object["pressure_hpa"].toDouble(), 1015.6);
    QCOMPARE(object["co2_ppm"].toDouble(), 450.0);
}

QTEST_APPLESS_MAIN(TestReadingFormat)
#include "tst_readingformat.moc"
