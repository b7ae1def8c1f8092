// What the watcher hands to the site's monitoring: influx lines as the line
// protocol's documentation writes them, the Prometheus text as promtool reads
// it, files replaced whole, and the address lists of a line.
#include "site/AddressList.h"
#include "site/AtomicFile.h"
#include "site/InfluxLine.h"
#include "site/PromText.h"
#include "site/SiteValues.h"

#include "SiteEngine.h"

#include "support/PressureBoard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace envpanel;

// addressList_data() has a column of this type, which Qt Test carries through Qt's metatypes. The
// macro specialises a Qt template and so stands outside any namespace.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Makes a value by hand, without a board table: "co2" becomes field co2 and metric envpanel_co2,
// with no unit in the name. The number is text already, so the tests compare the digits exactly as
// given.
SiteValue value(const char *field, const char *text, bool integer)
{
    const std::string f(field);
    return SiteValue{f, "envpanel_" + f, f, text, integer};
}

// The order matters: influxLine() keeps values from the front, and promText() takes CO2 away by
// dropping the last.
std::vector<SiteValue> fourValues()
{
    return {value("temperature", "23.45", false), value("humidity", "45.67", false),
            value("illuminance", "100", true), value("co2", "450", true)};
}

} // namespace

// influxLine() and promText() feed the writers hand-made values, while readingValues() goes the
// whole way from register words through siteValues() to both formats. Both tests of the Prometheus
// text end at promtool, so they need it installed.
class TestSiteText : public QObject
{
    Q_OBJECT

private slots:
    // The time in the expected lines is in nanoseconds: 1735632000123 ms with six more zeros.
    // Whole numbers carry an i, as in 100i, and the others do not.
    void influxLine_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("fitted"); // how many of the four, from the front
        QTest::addColumn<QString>("expected");
        QTest::newRow("four values") << "COM1" << 4
            << "envpanel,port=COM1,address=1 temperature=23.45,humidity=45.67,illuminance=100i,co2=450i 1735632000123000000";
        // Unescaped, the comma would end the tag and the space the whole tag set. The backslashes
        // are doubled only for C++; the line itself holds one before each of the three characters.
        QTest::newRow("a port with space, comma and equals") << "my port,2=a" << 2
            << "envpanel,port=my\\ port\\,2\\=a,address=1 temperature=23.45,humidity=45.67 1735632000123000000";
        QTest::newRow("a device path") << "/dev/ttyUSB0" << 1
            << "envpanel,port=/dev/ttyUSB0,address=1 temperature=23.45 1735632000123000000";
        // The line protocol wants at least one field, so with no values the result is empty text
        // and not a line of tags and time.
        QTest::newRow("nothing fitted: no line") << "COM1" << 0 << "";
    }
    void influxLine()
    {
        QFETCH(QString, port);
        QFETCH(int, fitted);
        QFETCH(QString, expected);
        std::vector<SiteValue> values = fourValues();
        // Cuts from the back: 2 leaves temperature and humidity.
        values.resize(std::size_t(fitted));
        // The namespace is spelled out because inside the class the plain name means the test
        // method, which hides the free function.
        const std::string line = envpanel::influxLine("envpanel", {{"port", port.toStdString()}, {"address", "1"}},
                                                      values, 1735632000123000000LL);
        QCOMPARE(QString::fromStdString(line), expected);
    }

    void promText()
    {
        // Three cases side by side: a board with everything, one lacking a sensor, and one that
        // did not answer.
        std::vector<SiteBoard> boards(3);
        boards[0] = {1, true, 1735632000123, fourValues()};
        // No CO2 sensor: the register read 0xFFFF and the value is not there.
        boards[1] = {7, true, 1735632000456, fourValues()};
        // CO2 is the last entry of fourValues().
        boards[1].values.pop_back();
        // Silent this round: no values, readiness 0, the last reading kept.
        boards[2] = {200, false, 1735631990000, {}};

        LineRecord record;
        // The last argument is the time in milliseconds that reaches the histogram: 0.7 + 2.0 + 30
        // = 32.7 ms, the sum of 0.0327 s expected below.
        record.add(1, Outcome::Accepted, 0, 0.5, 0.7);
        record.add(1, Outcome::Accepted, 0, 1.5, 2.0);
        record.add(1, Outcome::Accepted, 0, 20, 30);
        // Counts as a request but brings no response time, so board 1 has 4 requests and a
        // histogram count of 3.
        record.add(1, Outcome::Checksum);
        // The 2 is the exception code and comes back as the label code="2".
        record.add(7, Outcome::Exception, 2);
        record.add(200, Outcome::Silent);
        record.add(200, Outcome::Silent);
        // The 5 is the number of bytes; their metric carries the port alone, with no address.
        record.addStrayBytes(0, 5);

        const QString text = QString::fromStdString(envpanel::promText("COM1", boards, record));
        const QStringList lines = text.split(QLatin1Char('\n'));
        // A selection, not the full text: each line must occur whole, in whatever place. Times
        // turn from milliseconds to seconds, so 1735632000456 reads 1735632000.456, and
        // 1735631990000 reads 1735631990 without a fraction.
        const QStringList expected{
            "envpanel_temperature{port=\"COM1\",address=\"1\"} 23.45",
            "envpanel_co2{port=\"COM1\",address=\"1\"} 450",
            "envpanel_humidity{port=\"COM1\",address=\"7\"} 45.67",
            "envpanel_up{port=\"COM1\",address=\"1\"} 1",
            "envpanel_up{port=\"COM1\",address=\"200\"} 0",
            "envpanel_last_reading_timestamp_seconds{port=\"COM1\",address=\"7\"} 1735632000.456",
            "envpanel_last_reading_timestamp_seconds{port=\"COM1\",address=\"200\"} 1735631990",
            "envpanel_requests_total{port=\"COM1\",address=\"1\"} 4",
            "envpanel_request_outcomes_total{port=\"COM1\",address=\"1\",outcome=\"accepted\"} 3",
            "envpanel_request_outcomes_total{port=\"COM1\",address=\"1\",outcome=\"checksum\"} 1",
            "envpanel_request_outcomes_total{port=\"COM1\",address=\"200\",outcome=\"silent\"} 2",
            "envpanel_request_outcomes_total{port=\"COM1\",address=\"7\",outcome=\"exception\"} 1",
            "envpanel_exceptions_total{port=\"COM1\",address=\"7\",code=\"2\"} 1",
            "envpanel_stray_bytes_total{port=\"COM1\"} 5",
            // Cumulative: 0.7 ms is above 0.562 ms and not above 1 ms, 2 ms not
            // above 3.16 ms, 30 ms not above 31.6 ms.
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"0.000562341325\"} 0",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"0.001\"} 1",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"0.00177827941\"} 1",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"0.00316227766\"} 2",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"0.0177827941\"} 2",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"0.0316227766\"} 3",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"10\"} 3",
            "envpanel_response_seconds_bucket{port=\"COM1\",address=\"1\",le=\"+Inf\"} 3",
            "envpanel_response_seconds_sum{port=\"COM1\",address=\"1\"} 0.0327",
            "envpanel_response_seconds_count{port=\"COM1\",address=\"1\"} 3",
        };
        for (const QString &line : expected)
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + text));
        // Absence needs checks of its own, since the loop above only proves that lines are there.
        // An old figure left in for the silent board would be scraped as a current one.
        QVERIFY2(!text.contains(QLatin1String("envpanel_co2{port=\"COM1\",address=\"7\"}")), qPrintable(text));
        for (const char *quantity : {"temperature", "humidity", "illuminance", "co2"})
            QVERIFY2(!text.contains(QStringLiteral("envpanel_%1{port=\"COM1\",address=\"200\"}").arg(quantity)),
                     qPrintable(text));

        // promtool parses and lints it: names, units, help, counters' _total.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("envpanel.prom"));
        QString error;
        // Goes through the real file and back, so promtool judges the bytes a collector would
        // read.
        QVERIFY2(writeFileAtomically(path, text.toUtf8(), &error), qPrintable(error));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const auto [status, said] = SiteEngine::promtoolCheck(written.readAll());
        // A promtool that could not run gives -1 and fails here as well, with the reason in the
        // message.
        QVERIFY2(status == 0, qPrintable(said + QStringLiteral("\n") + text));
    }

    // A reading as the board's table names it: the issue's own example line,
    // a sensor not fitted (0xFFFF) and a register the reply did not carry left
    // out, and a fifth register of another board's table carried through.
    void readingValues_data()
    {
        // One word per register, in the order of the board's table.
        QTest::addColumn<QString>("registers"); // hex, "-" for one the reply did not carry
        QTest::addColumn<bool>("pressure");
        QTest::addColumn<QString>("influx");
        QTest::addColumn<QStringList>("prometheus");
        // The words are hexadecimal: 0929 is 2345 and reads 23.45, 11D7 is 4567 and reads 45.67,
        // 0064 is 100, 01C2 is 450. Here the metric names carry units, unlike those made by
        // value().
        QTest::newRow("four values")
            << "0929 11D7 0064 01C2" << false
            << "envpanel,port=COM1,address=1 temperature=23.45,humidity=45.67,illuminance=100i,co2=450i 1735632000123000000"
            << QStringList{"envpanel_temperature_celsius{port=\"COM1\",address=\"1\"} 23.45",
                           "envpanel_humidity_percent{port=\"COM1\",address=\"1\"} 45.67",
                           "envpanel_illuminance_lux{port=\"COM1\",address=\"1\"} 100",
                           "envpanel_co2_ppm{port=\"COM1\",address=\"1\"} 450"};
        // Taken as a number, FFFF would be 65535 ppm; the field has to be missing from both
        // formats.
        QTest::newRow("no CO2 sensor")
            << "0929 11D7 0064 FFFF" << false
            << "envpanel,port=COM1,address=1 temperature=23.45,humidity=45.67,illuminance=100i 1735632000123000000"
            << QStringList{"envpanel_illuminance_lux{port=\"COM1\",address=\"1\"} 100"};
        QTest::newRow("a short reply")
            << "0929 - - -" << false
            << "envpanel,port=COM1,address=1 temperature=23.45 1735632000123000000"
            << QStringList{"envpanel_temperature_celsius{port=\"COM1\",address=\"1\"} 23.45"};
        // 2796 is 10134 and reads 1013.4, with one decimal where temperature has two. The row sets
        // the pressure flag because its fifth word needs a table with a fifth entry.
        QTest::newRow("a fifth register")
            << "0929 11D7 0064 01C2 2796" << true
            << "envpanel,port=COM1,address=1 temperature=23.45,humidity=45.67,illuminance=100i,co2=450i,pressure=1013.4 1735632000123000000"
            << QStringList{"envpanel_pressure_hectopascals{port=\"COM1\",address=\"1\"} 1013.4"};
    }
    void readingValues()
    {
        QFETCH(QString, registers);
        QFETCH(bool, pressure);
        QFETCH(QString, influx);
        QFETCH(QStringList, prometheus);
        const BoardTable table = pressure ? pressureBoard() : BoardTable::standard();
        // Sized by the table, so a row must not have more words than its table has entries.
        Reading reading(table.size());
        reading.station = 1;
        const QStringList words = registers.split(QLatin1Char(' '));
        for (int i = 0; i < words.size(); ++i) {
            // A "-" is passed over but still uses up its position, so later words stay with their
            // own registers.
            if (words[i] != QLatin1String("-"))
                reading.registers[std::size_t(i)] = std::uint16_t(words[i].toUInt(nullptr, 16));
        }
        // Both formats are written from this one list, so a register left out here is missing from
        // both.
        const std::vector<SiteValue> values = siteValues(reading, table);
        QCOMPARE(QString::fromStdString(envpanel::influxLine("envpanel", {{"port", "COM1"}, {"address", "1"}}, values,
                                                             1735632000123000000LL)),
                 influx);
        // The empty record leaves out request figures, so the count of metrics below depends on
        // the values.
        const QString text = QString::fromStdString(
            envpanel::promText("COM1", {SiteBoard{1, true, 1735632000123, values}}, LineRecord{}));
        for (const QString &line : prometheus)
            QVERIFY2(text.split(QLatin1Char('\n')).contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + text));
        // Two of the TYPE headers belong to metrics other than the board's values, the rest must
        // match the values one to one: four values make six headers, the short reply's single
        // value makes three. Another metric written for an empty record would change the 2.
        QCOMPARE(int(text.count(QStringLiteral("# TYPE envpanel_") )) - 2, int(values.size()));
        if (registers.contains(QLatin1String("FFFF")))
            QVERIFY2(!text.contains(QLatin1String("envpanel_co2_ppm")), qPrintable(text));

        // Run for each row, so the names and units from both board tables pass through promtool.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("envpanel.prom"));
        QString error;
        QVERIFY2(writeFileAtomically(path, text.toUtf8(), &error), qPrintable(error));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const auto [status, said] = SiteEngine::promtoolCheck(written.readAll());
        QVERIFY2(status == 0, qPrintable(said + QStringLiteral("\n") + text));
    }

    // The file is replaced whole, readable by the collector's own user, and
    // nothing is left beside it.
    void atomicFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("line.prom"));
        QString error;
        QVERIFY2(writeFileAtomically(path, "first\n", &error), qPrintable(error));
        // The first call creates the file, this one has to replace it.
        QVERIFY2(writeFileAtomically(path, "second\n", &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second\n"));
        QVERIFY(QFileInfo(path).permissions() & QFile::ReadOther);
        // Hidden files are listed too, so that a leftover with a leading dot would show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("line.prom")});

        // The missing folder is not created: the call fails and gives a reason.
        QVERIFY(!writeFileAtomically(dir.filePath(QStringLiteral("no/such/folder.prom")), "x", &error));
        QVERIFY(!error.isEmpty());
    }

    // The addresses column counts only for rows without an error, as addressList() returns before
    // comparing it otherwise.
    void addressList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<int>>("addresses");
        QTest::addColumn<QString>("error");
        QTest::newRow("one") << "1" << std::vector<int>{1} << "";
        // A range includes both ends: 7-9 gives 7, 8 and 9.
        QTest::newRow("list and range") << "1,3,7-9" << std::vector<int>{1, 3, 7, 8, 9} << "";
        // The list is not sorted, and a repeated address keeps its first place: the second 7 is
        // dropped.
        QTest::newRow("in the order given, each once") << "200,7,1,7" << std::vector<int>{200, 7, 1} << "";
        // The empty vector is not the expected result; addressList() knows this row by its name
        // and checks it differently.
        QTest::newRow("whole bus") << "1-250" << std::vector<int>{} << "";
        // One bad entry rejects the whole list, the valid 1 included, and the message names the
        // entry at fault.
        QTest::newRow("out of range") << "1,251" << std::vector<int>{} << "251 is not in 1..250";
        QTest::newRow("zero in a range") << "0-3" << std::vector<int>{} << "0 is not in 1..250";
        // Neither turned round nor read as an empty range.
        QTest::newRow("downwards") << "9-7" << std::vector<int>{} << "9-7 runs downwards";
        QTest::newRow("not a number") << "1,x" << std::vector<int>{} << "x is not an address or a range";
        QTest::newRow("trailing comma") << "1," << std::vector<int>{} << "an empty entry is not an address or a range";
    }
    void addressList()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<int>, addresses);
        QFETCH(QString, error);
        std::string why;
        const auto got = parseAddressList(text.toStdString(), &why);
        // Compared on success as well, where the reason must stay empty.
        QCOMPARE(QString::fromStdString(why), error);
        QCOMPARE(got.has_value(), error.isEmpty());
        if (!got)
            return;
        // Tied to the row's name in addressList_data(): with the row renamed, 250 addresses would
        // be compared with an empty vector.
        if (QByteArray(QTest::currentDataTag()) == "whole bus") {
            // Size and both ends stand in for writing out 250 numbers.
            QCOMPARE(got->size(), std::size_t(250));
            QCOMPARE(got->front(), 1);
            QCOMPARE(got->back(), 250);
        } else {
            QCOMPARE(*got, addresses);
        }
    }
};

// Makes a QCoreApplication and no GUI one, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSiteText)
#include "tst_sitetext.moc"
