// The lines a script reads: the four registers scaled as the window shows them,
// "." always, and JSON that a JSON reader takes. The csv rows and their times
// are the log's, tested in tests/board.
#include "cli/ReadingFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace envpanel;

namespace {

Reading readingOf(int station, std::array<std::uint16_t, 4> registers)
{
    Reading reading;
    reading.station = std::uint8_t(station);
    for (std::size_t i = 0; i < registers.size(); ++i)
        reading.registers[i] = registers[i];
    return reading;
}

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
};

void TestReadingFormat::lines_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("text");

    // Hundredths for the first two, whole numbers for the others; 0xFFFF is a
    // sensor that is not fitted; above 20000 the temperature is negative.
    QTest::newRow("room") << 1 << QList<int>{0x0929, 0x11D7, 0x0064, 0x01C2}
                          << "1,23.45,45.67,100,450"
                          << "address 1  temperature 23.45 °C  humidity 45.67 %RH  illuminance 100 lx  CO2 450 ppm";
    QTest::newRow("below zero") << 250 << QList<int>{0xFF38, 0x0005, 0x0000, 0xFFFF}
                                << "250,-2.00,0.05,0,0"
                                << "address 250  temperature -2.00 °C  humidity 0.05 %RH  illuminance 0 lx  CO2 0 ppm";
    QTest::newRow("20000 and 20001") << 7 << QList<int>{0x4E20, 0x4E21, 0xFFFE, 0x2710}
                                     << "7,200.00,-455.35,65534,10000"
                                     << "address 7  temperature 200.00 °C  humidity -455.35 %RH  illuminance 65534 lx  CO2 10000 ppm";
    QTest::newRow("not fitted") << 9 << QList<int>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}
                                << "9,0.00,0.00,0,0"
                                << "address 9  temperature 0.00 °C  humidity 0.00 %RH  illuminance 0 lx  CO2 0 ppm";
}

void TestReadingFormat::lines()
{
    QFETCH(int, station);
    QFETCH(QList<int>, registers);
    QFETCH(QString, csv);
    QFETCH(QString, text);
    const Reading reading = readingOf(station, {std::uint16_t(registers[0]), std::uint16_t(registers[1]),
                                                std::uint16_t(registers[2]), std::uint16_t(registers[3])});
    QCOMPARE(QString::fromStdString(readingLine(OutputFormat::Csv, someTime, reading)),
             QString::fromStdString(someTime) + ',' + csv);
    QCOMPARE(QString::fromStdString(readingLine(OutputFormat::Text, someTime, reading)),
             QString::fromStdString(someTime) + "  " + text);
}

void TestReadingFormat::jsonIsJson_data()
{
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QList<double>>("values");

    QTest::newRow("room") << QList<int>{0x0929, 0x11D7, 0x0064, 0x01C2} << QList<double>{23.45, 45.67, 100, 450};
    QTest::newRow("below zero") << QList<int>{0xFF38, 0x0005, 0x0000, 0xFFFF} << QList<double>{-2.0, 0.05, 0, 0};
}

void TestReadingFormat::jsonIsJson()
{
    QFETCH(QList<int>, registers);
    QFETCH(QList<double>, values);
    const Reading reading = readingOf(1, {std::uint16_t(registers[0]), std::uint16_t(registers[1]),
                                          std::uint16_t(registers[2]), std::uint16_t(registers[3])});
    const QByteArray line = QByteArray::fromStdString(readingLine(OutputFormat::Json, someTime, reading));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.keys(), (QStringList{"address", "co2", "humidity", "illuminance", "temperature", "time"}));
    QCOMPARE(object["time"].toString(), QString::fromStdString(someTime));
    QCOMPARE(object["address"].toInt(), 1);
    QCOMPARE(object["temperature"].toDouble(), values[0]);
    QCOMPARE(object["humidity"].toDouble(), values[1]);
    QCOMPARE(object["illuminance"].toDouble(), values[2]);
    QCOMPARE(object["co2"].toDouble(), values[3]);
    // The order a reader of the line expects.
    QVERIFY(line.startsWith("{\"time\":\"2026-12-31T17:05:49.616+08:00\",\"address\":1,\"temperature\":"));
}

QTEST_APPLESS_MAIN(TestReadingFormat)
#include "tst_readingformat.moc"
