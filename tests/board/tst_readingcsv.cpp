// The rows of the CSV log and of envpanel-cli's csv output: local time with its
// offset in zones whole, half and three-quarter hours from UTC on either side,
// summer time, and readings of fewer than four registers.
#include "board/ReadingCsv.h"

#include <QByteArray>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace envpanel;

namespace {

// 2026-12-31 00:45:12.345 UTC: 20818 days after 1970-01-01 (56 years with 14
// leap days to 2026-01-01, then 364 days), 00:45:12 into the day.
constexpr qint64 newYearsEve = (20818LL * 86400 + 45 * 60 + 12) * 1000 + 345;
// 2026-07-01 12:00:00.005 UTC: 181 days into 2026.
constexpr qint64 midsummer = ((20454LL + 181) * 86400 + 12 * 3600) * 1000 + 5;

Reading readingOf(int station, std::initializer_list<int> registers)
{
    Reading reading;
    reading.station = std::uint8_t(station);
    std::size_t k = 0;
    for (int value : registers)
        reading.registers[k++] = std::uint16_t(value);
    return reading;
}

// Sets TZ for one case and puts back what was there. Through Qt's own calls,
// which hold the lock that Qt Test's watchdog thread takes to read its time-out
// from the environment: a bare setenv() beside that read can crash the test.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone)
        : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

} // namespace

class TestReadingCsv : public QObject
{
    Q_OBJECT

private slots:
    void localTime_data();
    void localTime();
    void row_data();
    void row();
    void header();
};

void TestReadingCsv::localTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");

    QTest::newRow("UTC") << QByteArray("UTC") << newYearsEve << "2026-12-31T00:45:12.345+00:00";
#ifndef Q_OS_WIN
    // Windows' C runtime takes only POSIX strings from TZ; the names need the
    // time-zone database.
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << newYearsEve << "2026-12-31T08:45:12.345+08:00";
    QTest::newRow("Kolkata, half an hour") << QByteArray("Asia/Kolkata") << newYearsEve
                                           << "2026-12-31T06:15:12.345+05:30";
    QTest::newRow("Kathmandu, three quarters") << QByteArray("Asia/Kathmandu") << newYearsEve
                                               << "2026-12-31T06:30:12.345+05:45";
    QTest::newRow("Los Angeles, the day before") << QByteArray("America/Los_Angeles") << newYearsEve
                                                 << "2026-12-30T16:45:12.345-08:00";
    QTest::newRow("St John's, half an hour behind") << QByteArray("America/St_Johns") << newYearsEve
                                                    << "2026-12-30T21:15:12.345-03:30";
    // The offset of the instant itself, not of today.
    QTest::newRow("Berlin in summer") << QByteArray("Europe/Berlin") << midsummer << "2026-07-01T14:00:00.005+02:00";
    QTest::newRow("St John's in summer") << QByteArray("America/St_Johns") << midsummer
                                         << "2026-07-01T09:30:00.005-02:30";
    // Four digits of year to the last millisecond of 9999, then five; the C
    // runtime on Windows stops at 3000.
    QTest::newRow("the last of 9999") << QByteArray("UTC") << qint64(253402300799999LL)
                                      << "9999-12-31T23:59:59.999+00:00";
    QTest::newRow("the year 10000") << QByteArray("UTC") << qint64(253402300800000LL)
                                    << "10000-01-01T00:00:00.000+00:00";
#endif
    // A POSIX zone string needs no time-zone database.
    QTest::newRow("POSIX string") << QByteArray("IST-5:30") << midsummer << "2026-07-01T17:30:00.005+05:30";
    QTest::newRow("a millisecond before 1970") << QByteArray("UTC") << qint64(-1) << "1969-12-31T23:59:59.999+00:00";
    QTest::newRow("before 1970, east") << QByteArray("IST-5:30") << qint64(-86400000LL * 365 - 1)
                                       << "1969-01-01T05:29:59.999+05:30";
}

void TestReadingCsv::localTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    const ZoneScope scope(zone);
    QCOMPARE(QString::fromStdString(localTimeText(ms)), expected);
}

void TestReadingCsv::row_data()
{
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QString>("expected");

    const QString time = QStringLiteral("2026-12-31T08:45:12.345+08:00");
    // Hundredths for temperature and humidity, whole numbers for the others;
    // 0xFFFF is a sensor that is not fitted (an empty cell), above 20000 the
    // value is negative.
    QTest::newRow("four registers") << readingOf(1, {0x0929, 0x11D7, 0x0064, 0x01C2})
                                    << time + ",1,23.45,45.67,100,450";
    QTest::newRow("below zero, not fitted") << readingOf(12, {0xFFCE, 0xFFFF, 0xFFFF, 0x0000})
                                            << time + ",12,-0.50,,,0";
    QTest::newRow("at the turn to negative") << readingOf(250, {20000, 20001, 65534, 20001})
                                             << time + ",250,200.00,-455.35,65534,20001";
    QTest::newRow("three registers") << readingOf(3, {0x0929, 0x11D7, 0x0064}) << time + ",3,23.45,45.67,100,";
    QTest::newRow("two registers") << readingOf(7, {0x0005, 0x11D7}) << time + ",7,0.05,45.67,,";
    QTest::newRow("no register") << readingOf(1, {}) << time + ",1,,,,";
}

void TestReadingCsv::row()
{
    QFETCH(Reading, reading);
    QFETCH(QString, expected);
    const std::string row = readingCsvRow("2026-12-31T08:45:12.345+08:00", reading);
    QCOMPARE(QString::fromStdString(row), expected);
}

void TestReadingCsv::header()
{
    // The columns a reader of the log picks by name, as many as a row has.
    QCOMPARE(QString::fromStdString(readingCsvHeader()),
             QLatin1String("time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm"));
}

QTEST_APPLESS_MAIN(TestReadingCsv)
#include "tst_readingcsv.moc"
