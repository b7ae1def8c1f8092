// How long a scan at every rate still takes, as its progress line says: the
// whole of it against the time a run took on a line with nothing on it, and
// the parts of it against each other.
#include "cli/ScanTime.h"

#include <QTest>

#include <array>
#include <vector>

using namespace envpanel;

namespace {

constexpr std::array<int, 5> allRates{2400, 4800, 9600, 19200, 38400};

} // namespace

class TestScanTime : public QObject
{
    Q_OBJECT

private slots:
    // scan --baud all at --timeout 30 over 1..250 took about 70 s on an empty line.
    void wholeScanAtEveryRate()
    {
        const double seconds = scanSecondsLeft(1, 1, 250, allRates, 30);
        QVERIFY2(seconds > 60 && seconds < 80, qPrintable(QString::number(seconds)));
    }

    void whatIsLeft_data()
    {
        QTest::addColumn<int>("next");
        QTest::addColumn<std::vector<int>>("rates");
        // The same time: a scan of what is left alone.
        QTest::addColumn<int>("aloneFrom");
        QTest::addColumn<int>("aloneTo");
        QTest::addColumn<std::vector<int>>("aloneRates");
        QTest::newRow("halfway at one rate") << 126 << std::vector<int>{9600} << 126 << 250 << std::vector<int>{9600};
        QTest::newRow("the first rate done") << 251 << std::vector<int>{9600, 19200} << 1 << 250 << std::vector<int>{19200};
        QTest::newRow("the last address of the last rate") << 250 << std::vector<int>{38400} << 250 << 250
                                                           << std::vector<int>{38400};
    }
    void whatIsLeft()
    {
        QFETCH(int, next);
        QFETCH(std::vector<int>, rates);
        QFETCH(int, aloneFrom);
        QFETCH(int, aloneTo);
        QFETCH(std::vector<int>, aloneRates);
        QCOMPARE(scanSecondsLeft(next, 1, 250, rates, 30), scanSecondsLeft(aloneFrom, aloneFrom, aloneTo, aloneRates, 30));
    }

    // A longer time-out is waited for at every silent address.
    void timeOutCountsAtEveryAddress()
    {
        const double shorter = scanSecondsLeft(1, 1, 250, allRates, 30);
        const double longer = scanSecondsLeft(1, 1, 250, allRates, 130);
        QCOMPARE(qRound((longer - shorter) * 1000), 250 * 5 * 100);
    }
};

QTEST_APPLESS_MAIN(TestScanTime)
#include "tst_scantime.moc"
