// The record of the line: what became of each request, the stray bytes, and the
// response times in their buckets with the quantiles read off them.
#include "link/LineRecord.h"

#include <QList>
#include <QTest>

#include <cmath>

using namespace envpanel;

namespace {

// One ended request as a test row writes it.
struct Ending {
    int station;
    Outcome outcome;
    int code = 0;
};

// The bound of bucket k as the record's comment defines it: 10^(k/40) ms.
double bound(int k)
{
    return std::pow(10.0, k / 40.0);
}

} // namespace

Q_DECLARE_METATYPE(QList<Ending>)

class TestLineRecord : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void bucketBounds();
    void bucketOf_data();
    void bucketOf();
    void quantiles_data();
    void quantiles();
    void onlyAcceptedRepliesAreTimed();
    void lateAndStrayBytes();
    void totalAndLastOfEach();
    void clearStartsAgain();
};

void TestLineRecord::counts_data()
{
    QTest::addColumn<QList<Ending>>("endings");
    QTest::addColumn<int>("station");
    QTest::addColumn<quint64>("requests");
    // Accepted, Silent, Checksum, WrongStation, WrongFunctionOrLength, Exception, PortLost.
    QTest::addColumn<QList<int>>("outcomes");
    // Code, count, code, count...
    QTest::addColumn<QList<int>>("exceptions");

    QTest::newRow("nothing yet") << QList<Ending>{} << 1 << quint64(0)
                                 << QList<int>{0, 0, 0, 0, 0, 0, 0} << QList<int>{};
    QTest::newRow("every kind once")
        << QList<Ending>{{1, Outcome::Accepted}, {1, Outcome::Silent}, {1, Outcome::Checksum},
                         {1, Outcome::WrongStation}, {1, Outcome::WrongFunctionOrLength},
                         {1, Outcome::Exception, 2}, {1, Outcome::PortLost}}
        << 1 << quint64(7) << QList<int>{1, 1, 1, 1, 1, 1, 1} << QList<int>{2, 1};
    QTest::newRow("exceptions by code")
        << QList<Ending>{{5, Outcome::Exception, 2}, {5, Outcome::Exception, 3},
                         {5, Outcome::Exception, 2}, {5, Outcome::Accepted}}
        << 5 << quint64(4) << QList<int>{1, 0, 0, 0, 0, 3, 0} << QList<int>{2, 2, 3, 1};
    QTest::newRow("stations kept apart")
        << QList<Ending>{{1, Outcome::Accepted}, {2, Outcome::Silent}, {1, Outcome::Checksum},
                         {2, Outcome::Silent}, {1, Outcome::Accepted}}
        << 2 << quint64(2) << QList<int>{0, 2, 0, 0, 0, 0, 0} << QList<int>{};
    QTest::newRow("nine accepted, one checksum")
        << QList<Ending>{{1, Outcome::Accepted}, {1, Outcome::Accepted}, {1, Outcome::Accepted},
                         {1, Outcome::Accepted}, {1, Outcome::Accepted}, {1, Outcome::Accepted},
                         {1, Outcome::Accepted}, {1, Outcome::Accepted}, {1, Outcome::Accepted},
                         {1, Outcome::Checksum}}
        << 1 << quint64(10) << QList<int>{9, 0, 1, 0, 0, 0, 0} << QList<int>{};
}

void TestLineRecord::counts()
{
    QFETCH(QList<Ending>, endings);
    QFETCH(int, station);
    QFETCH(quint64, requests);
    QFETCH(QList<int>, outcomes);
    QFETCH(QList<int>, exceptions);

    LineRecord record;
    for (const Ending &e : endings)
        record.add(e.station, e.outcome, e.code, 1.0, 2.0);

    const auto it = record.stations().find(station);
    const LineRecord::Station s = it == record.stations().end() ? LineRecord::Station{} : it->second;
    QCOMPARE(s.requests, requests);
    for (int kind = 0; kind < outcomeKinds; ++kind)
        QCOMPARE(s.outcomes[kind], quint64(outcomes[kind]));
    QCOMPARE(int(s.exceptions.size()), int(exceptions.size() / 2));
    for (int i = 0; i + 1 < exceptions.size(); i += 2)
        QCOMPARE(s.exceptions.at(exceptions[i]), quint64(exceptions[i + 1]));
}

void TestLineRecord::bucketBounds()
{
    const auto &bounds = LineRecord::bucketBoundsMs();
    // From 0.5 ms to 10 s at forty a decade: 4.3 decades, 173 bounds.
    QCOMPARE(int(bounds.size()), 173);
    QCOMPARE(LineRecord::bucketCount(), 174);
    QVERIFY(std::abs(bounds.front() - 0.5) < 0.005);
    QCOMPARE(bounds.back(), 10000.0);
    // The decades fall on bounds, so 1 ms, 10 ms and 100 ms read as themselves.
    QCOMPARE(bounds[12], 1.0);
    QCOMPARE(bounds[52], 10.0);
    QCOMPARE(bounds[92], 100.0);
    for (std::size_t i = 1; i < bounds.size(); ++i)
        QVERIFY(std::abs(bounds[i] / bounds[i - 1] - 1.0592537) < 1e-6);
}

void TestLineRecord::bucketOf_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("bucket");

    QTest::newRow("nothing") << 0.0 << 0;
    QTest::newRow("0.1 ms, below the first bound") << 0.1 << 0;
    QTest::newRow("0.5 ms") << 0.5 << 0;
    QTest::newRow("on 1 ms") << 1.0 << 12;
    QTest::newRow("just above 1 ms") << 1.001 << 13;
    QTest::newRow("26.1 ms") << 26.1 << 69; // the bucket up to 10^(57/40) = 26.6
    QTest::newRow("on 10 s") << 10000.0 << 172;
    QTest::newRow("above 10 s") << 10000.5 << 173;
    QTest::newRow("a minute") << 60000.0 << 173;
}

void TestLineRecord::bucketOf()
{
    QFETCH(double, ms);
    QFETCH(int, bucket);
    QCOMPARE(LineRecord::bucketOf(ms), bucket);
}

void TestLineRecord::quantiles_data()
{
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("expected"); // -1: none

    QList<double> oneToHundred;
    for (int i = 1; i <= 100; ++i)
        oneToHundred << i;
    QList<double> mostlyFive(90, 5.0);
    mostlyFive << QList<double>(10, 20000.0);
    const QList<double> steady(200, 26.1);

    QTest::newRow("no replies") << QList<double>{} << 0.5 << -1.0;
    // Of 1..100 ms, the bucket up to 10^(68/40) = 50.1 ms holds 48, 49 and 50
    // with 47 below: rank 50 is at its top.
    QTest::newRow("1..100 p50") << oneToHundred << 0.50 << bound(68);
    // The bucket from 10^(79/40) = 94.4 ms to 100 ms holds 95..100 with 94
    // below: rank 95 is one sixth of the way up, rank 99 five sixths.
    QTest::newRow("1..100 p95") << oneToHundred << 0.95 << bound(79) + (100 - bound(79)) / 6;
    QTest::newRow("1..100 p99") << oneToHundred << 0.99 << bound(79) + (100 - bound(79)) * 5 / 6;
    // The ends are the shortest and the longest time seen.
    QTest::newRow("1..100 p0 is the least") << oneToHundred << 0.0 << 1.0;
    QTest::newRow("1..100 p100 is the most") << oneToHundred << 1.0 << 100.0;
    // One time repeated reads as itself, not as a point of its bucket.
    QTest::newRow("steady p50") << steady << 0.5 << 26.1;
    QTest::newRow("steady p99") << steady << 0.99 << 26.1;
    // 90 times of 5 ms in the bucket from 10^(27/40) to 10^(28/40) ms: rank 50
    // would be below 5 ms, which nothing took; rank 90 is the bucket's top.
    QTest::newRow("above 10 s p50 is the least") << mostlyFive << 0.50 << 5.0;
    QTest::newRow("above 10 s p90") << mostlyFive << 0.90 << bound(28);
    // Rank 95 is halfway through the ten above 10 s, which reach 20 s.
    QTest::newRow("above 10 s p95") << mostlyFive << 0.95 << 15000.0;
}

void TestLineRecord::quantiles()
{
    QFETCH(QList<double>, times);
    QFETCH(double, q);
    QFETCH(double, expected);

    LineRecord record;
    for (double t : times)
        record.add(1, Outcome::Accepted, 0, t / 2, t);
    const auto s = record.total();
    const auto got = LineRecord::quantileMs(s, q);
    if (expected < 0) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QVERIFY2(std::abs(*got - expected) < 1e-9 * expected,
             qPrintable(QStringLiteral("%1, expected %2").arg(*got).arg(expected)));
}

void TestLineRecord::onlyAcceptedRepliesAreTimed()
{
    LineRecord record;
    record.add(1, Outcome::Accepted, 0, 20.0, 26.0);
    record.add(1, Outcome::Accepted, 0, 24.0, 27.5);
    record.add(1, Outcome::Checksum, 0, 1.0, 900.0);
    record.add(1, Outcome::Silent, 0, 1.0, 5000.0);

    const auto &s = record.stations().at(1);
    quint64 timed = 0;
    for (auto n : s.lastByteBuckets)
        timed += n;
    QCOMPARE(timed, quint64(2));
    QCOMPARE(s.lastByteBuckets[LineRecord::bucketOf(26.0)], quint64(1));
    QCOMPARE(s.lastByteBuckets[LineRecord::bucketOf(27.5)], quint64(1));
    QCOMPARE(s.firstByteBuckets[LineRecord::bucketOf(20.0)], quint64(1));
    QCOMPARE(s.firstByteBuckets[LineRecord::bucketOf(24.0)], quint64(1));
    QCOMPARE(s.lastByteMaxMs, 27.5);
    QCOMPARE(s.lastByteMinMs, 26.0);
    QCOMPARE(s.firstByteMaxMs, 24.0);
    QCOMPARE(s.lastByteSumMs, 53.5);
}

void TestLineRecord::lateAndStrayBytes()
{
    LineRecord record;
    record.add(1, Outcome::Silent);
    record.addLate(1, 60.0);
    record.addStrayBytes(1, 13);
    record.addStrayBytes(0, 7); // nobody's
    record.addStrayBytes(0, 3);

    QCOMPARE(record.stations().at(1).late, quint64(1));
    QCOMPARE(record.stations().at(1).strayBytes, quint64(13));
    QCOMPARE(record.stations().at(0).strayBytes, quint64(10));
    // Late is no ending: the request was counted once, as silent.
    QCOMPARE(record.stations().at(1).requests, quint64(1));
    QCOMPARE(record.stations().at(0).requests, quint64(0));
    const auto t = record.total();
    QCOMPARE(t.strayBytes, quint64(23));
    QCOMPARE(t.late, quint64(1));
}

void TestLineRecord::totalAndLastOfEach()
{
    LineRecord record;
    record.add(1, Outcome::Accepted, 0, 20.0, 26.0);
    record.add(2, Outcome::Accepted, 0, 30.0, 40.0);
    record.add(2, Outcome::Exception, 2);
    record.add(1, Outcome::Exception, 2);
    record.add(1, Outcome::Exception, 4);
    record.setWireTimes(2, 8.3, 13.5, 4.0);
    record.setWireTimes(1, 8.3, 16.6, 4.0);
    record.setLastRefused(1, {0x01, 0x83, 0x02, 0xC0, 0xF1}, Outcome::Exception);
    record.setLastRefused(2, {0x02, 0x03, 0x08}, Outcome::WrongFunctionOrLength);

    const auto t = record.total();
    QCOMPARE(t.requests, quint64(5));
    QCOMPARE(t.outcomes[int(Outcome::Accepted)], quint64(2));
    QCOMPARE(t.outcomes[int(Outcome::Exception)], quint64(3));
    QCOMPARE(t.exceptions.at(2), quint64(2));
    QCOMPARE(t.exceptions.at(4), quint64(1));
    QCOMPARE(t.lastByteMaxMs, 40.0);
    QCOMPARE(t.lastByteMinMs, 26.0);
    QCOMPARE(t.firstByteMinMs, 20.0);
    QCOMPARE(record.stations().at(2).lastByteMinMs, 40.0);
    QCOMPARE(t.lastByteBuckets[LineRecord::bucketOf(40.0)], quint64(1));
    QCOMPARE(t.lastByteBuckets[LineRecord::bucketOf(26.0)], quint64(1));
    // The wire times and the refused reply that came last, whichever station.
    QCOMPARE(t.replyWireMs, 16.6);
    QCOMPARE(t.requestWireMs, 8.3);
    QCOMPARE(t.silentIntervalMs, 4.0);
    QCOMPARE(t.lastRefused, (std::vector<std::uint8_t>{0x02, 0x03, 0x08}));
    QCOMPARE(t.lastRefusedWhy, std::optional<Outcome>(Outcome::WrongFunctionOrLength));
    // Each station keeps its own.
    QCOMPARE(record.stations().at(2).replyWireMs, 13.5);
    QCOMPARE(record.stations().at(1).lastRefusedWhy, std::optional<Outcome>(Outcome::Exception));
}

void TestLineRecord::clearStartsAgain()
{
    LineRecord record;
    record.add(1, Outcome::Accepted, 0, 20.0, 26.0);
    record.setLastRefused(1, {0x01}, Outcome::Checksum);
    record.setWireTimes(1, 8.3, 16.6, 4.0);
    record.clear();

    QVERIFY(record.stations().empty());
    const auto t = record.total();
    QCOMPARE(t.requests, quint64(0));
    QVERIFY(!LineRecord::quantileMs(t, 0.5));
    QVERIFY(t.lastRefused.empty());
    QVERIFY(!t.lastRefusedWhy);
    QCOMPARE(t.replyWireMs, 0.0);

    record.add(1, Outcome::Silent);
    QCOMPARE(record.total().requests, quint64(1));
    QCOMPARE(record.total().outcomes[int(Outcome::Silent)], quint64(1));
}

QTEST_APPLESS_MAIN(TestLineRecord)
#include "tst_linerecord.moc"
