// The history's bucketing: spikes and gaps survive folding into buckets and
// merging them, a sensor not fitted draws nothing, a board with a fifth
// register is kept and exported whole, and a day of 50 ms readings stays within
// 16 MiB of heap.
#include "trend/HistoryCsv.h"
#include "trend/TrendHistory.h"

#include "support/PressureBoard.h"

#include <QBuffer>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

// Live and peak heap of the whole process, counted in operator new/delete, to
// measure the history's memory independently of what it says of itself.
namespace {
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void *counted(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const long long now = liveBytes += (long long)malloc_usable_size(p);
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void *p)
{
    if (!p)
        return;
    liveBytes -= (long long)malloc_usable_size(p);
    std::free(p);
}
} // namespace

void *operator new(std::size_t size) { return counted(size); }
void *operator new[](std::size_t size) { return counted(size); }
void operator delete(void *p) noexcept { uncounted(p); }
void operator delete[](void *p) noexcept { uncounted(p); }
void operator delete(void *p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void *p, std::size_t) noexcept { uncounted(p); }

using envpanel::Reading;
using envpanel::TrendHistory;

namespace {

constexpr std::int64_t second = 1000, minute = 60 * second, hour = 60 * minute;
// 2026-12-31 00:00:00 UTC; the history works on any times.
constexpr std::int64_t t0 = 1798675200000;

// What the board sends between events: 23.45 ℃, 45.67 %RH, 100 LUX, 450 PPM.
Reading steady()
{
    Reading r;
    r.station = 1;
    r.registers = {std::uint16_t(0x0929), std::uint16_t(0x11D7), std::uint16_t(0x0064), std::uint16_t(0x01C2)};
    return r;
}

struct Feed {
    std::int64_t periodMs = 50;
    std::int64_t durationMs = 0;
    std::int64_t spikeAt = -1; // one reading where quantity spikeQuantity reads spikeRegister
    int spikeQuantity = 0;
    std::uint16_t spikeRegister = 0;
    std::int64_t missAt = -1, missFor = 0; // replies missing over [missAt, missAt + missFor)
    std::int64_t dropAt = -1, dropFor = 0; // register dropQuantity missing over that time
    int dropQuantity = 0;
    int dropRegister = -1; // or reading this instead
};

void feed(TrendHistory &history, const Feed &f)
{
    bool missed = false;
    for (std::int64_t t = 0; t < f.durationMs; t += f.periodMs) {
        if (f.missAt >= 0 && t >= f.missAt && t < f.missAt + f.missFor) {
            missed = true;
            continue;
        }
        Reading r = steady();
        if (t == f.spikeAt)
            r.registers[std::size_t(f.spikeQuantity)] = f.spikeRegister;
        if (f.dropAt >= 0 && t >= f.dropAt && t < f.dropAt + f.dropFor) {
            if (f.dropRegister >= 0)
                r.registers[std::size_t(f.dropQuantity)] = std::uint16_t(f.dropRegister);
            else
                r.registers[std::size_t(f.dropQuantity)].reset();
        }
        history.append(t0 + t, r, missed);
        missed = false;
    }
}

} // namespace

Q_DECLARE_METATYPE(Feed)
Q_DECLARE_METATYPE(TrendHistory::Limits)

class TestTrendHistory : public QObject
{
    Q_OBJECT

private slots:
    void lineOverAll_data();
    void lineOverAll();
    void dayOfReadings_data();
    void dayOfReadings();
    void fifthQuantity();
};

void TestTrendHistory::lineOverAll_data()
{
    QTest::addColumn<Feed>("input");
    QTest::addColumn<TrendHistory::Limits>("limits");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("runs");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    QTest::addColumn<qint64>("gapAt"); // where the runs part, -1 for none

    const TrendHistory::Limits standard;
    // Tight limits: ten minutes whole, then 200 buckets, merged many times over two hours.
    TrendHistory::Limits tight;
    tight.recentSpanMs = 10 * minute;
    tight.bucketMax = 200;

    Feed f;
    f.durationMs = 10 * minute;
    f.spikeAt = 5 * minute;
    f.spikeRegister = 0x2710; // 100.00 ℃
    QTest::newRow("spike in the recent past") << f << standard << 0 << 1 << 23.45 << 100.00 << qint64(-1);

    f.durationMs = 2 * hour;
    f.spikeAt = 10 * minute;
    QTest::newRow("spike folded into buckets") << f << standard << 0 << 1 << 23.45 << 100.00 << qint64(-1);
    QTest::newRow("spike kept through merged buckets") << f << tight << 0 << 1 << 23.45 << 100.00 << qint64(-1);

    f.spikeAt = 30 * minute + 50;
    f.spikeRegister = 0xFC18; // -10.00 ℃: above 20000 reads negative
    QTest::newRow("negative spike folded") << f << standard << 0 << 1 << -10.00 << 23.45 << qint64(-1);

    f.spikeQuantity = 3;
    f.spikeRegister = 0x1388; // 5000 PPM
    QTest::newRow("CO2 spike through merged buckets") << f << tight << 3 << 1 << 450.0 << 5000.0 << qint64(-1);

    Feed g;
    g.durationMs = 10 * minute;
    g.missAt = 5 * minute;
    g.missFor = 2 * second;
    QTest::newRow("missed replies in the recent past") << g << standard << 1 << 2 << 45.67 << 45.67 << qint64(g.missAt);
    g.durationMs = 2 * hour;
    g.missAt = 20 * minute;
    g.missFor = 200; // four replies
    QTest::newRow("missed replies folded into buckets") << g << standard << 1 << 2 << 45.67 << 45.67 << qint64(g.missAt);
    QTest::newRow("missed replies through merged buckets") << g << tight << 2 << 2 << 100.0 << 100.0 << qint64(g.missAt);

    Feed d;
    d.durationMs = 2 * hour;
    d.dropAt = 15 * minute;
    d.dropFor = 3 * second;
    d.dropQuantity = 3;
    QTest::newRow("short reply breaks the missing quantity") << d << standard << 3 << 2 << 450.0 << 450.0 << qint64(d.dropAt);
    QTest::newRow("short reply leaves the others whole") << d << standard << 0 << 1 << 23.45 << 23.45 << qint64(-1);
    d.dropAt = 1 * hour + 30 * minute;
    QTest::newRow("short reply in the recent past") << d << standard << 3 << 2 << 450.0 << 450.0 << qint64(d.dropAt);

    // A sensor taken off reads 0xFFFF: no point, not a 0.
    d.dropRegister = 0xFFFF;
    QTest::newRow("CO2 sensor not fitted, recent past") << d << standard << 3 << 2 << 450.0 << 450.0 << qint64(d.dropAt);
    d.dropAt = 15 * minute;
    QTest::newRow("CO2 sensor not fitted, folded") << d << standard << 3 << 2 << 450.0 << 450.0 << qint64(d.dropAt);
    d.dropQuantity = 0;
    QTest::newRow("temperature sensor not fitted, folded") << d << standard << 0 << 2 << 23.45 << 23.45
                                                           << qint64(d.dropAt);
    QTest::newRow("temperature sensor not fitted, merged") << d << tight << 0 << 2 << 23.45 << 23.45
                                                           << qint64(d.dropAt);

    Feed single;
    single.periodMs = 7 * minute; // "单次" now and then: nothing asked went unanswered
    single.durationMs = 3 * hour;
    QTest::newRow("single reads far apart are joined") << single << standard << 0 << 1 << 23.45 << 23.45 << qint64(-1);
}

void TestTrendHistory::lineOverAll()
{
    QFETCH(Feed, input);
    QFETCH(TrendHistory::Limits, limits);
    QFETCH(int, quantity);
    QFETCH(int, runs);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    QFETCH(qint64, gapAt);

    TrendHistory history(limits);
    feed(history, input);
    constexpr int columns = 800;
    const std::int64_t from = history.oldestMs(), to = history.newestMs();
    const auto lines = history.runs(std::size_t(quantity), from, to, columns);

    QCOMPARE(int(lines.size()), runs);
    double low = 1e9, high = -1e9;
    for (const auto &run : lines) {
        for (const auto &p : run) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    }
    QCOMPARE(low, lowest);
    QCOMPARE(high, highest);
    // The line starts where the readings start, however much was folded.
    QVERIFY(lines.front().front().timeMs - t0 <= (to - from) / columns + history.bucketMs());
    if (gapAt >= 0) {
        // The parting lies at the gap, to within a column and a bucket.
        const std::int64_t slack = (to - from) / columns + history.bucketMs();
        QVERIFY2(lines[0].back().timeMs <= t0 + gapAt + slack, "the line runs on past the gap");
        QVERIFY2(lines[1].front().timeMs >= t0 + gapAt - slack, "the line resumes before the gap");
    }
}

void TestTrendHistory::dayOfReadings_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::newRow("one day at 50 ms") << qint64(24 * hour);
    QTest::newRow("three days at 50 ms") << qint64(72 * hour);
}

void TestTrendHistory::dayOfReadings()
{
    QFETCH(qint64, durationMs);
    const long long before = liveBytes.load();
    peakBytes = before;
    {
        TrendHistory history;
        Feed f;
        f.durationMs = durationMs;
        f.spikeAt = 1 * hour; // long folded by the end
        f.spikeQuantity = 2;
        f.spikeRegister = 0x4E20; // 20000 LUX
        feed(history, f);

        const long long peak = peakBytes.load() - before;
        qInfo("heap: %.2f MiB at the peak, %.2f MiB kept", double(peak) / (1 << 20),
              double(liveBytes.load() - before) / (1 << 20));
        QVERIFY2(peak <= 16LL << 20, "more than 16 MiB of heap");

        // All of it still on screen, the spike too, and the last hour whole.
        QVERIFY(history.oldestMs() <= t0);
        double high = 0;
        for (const auto &run : history.runs(2, history.oldestMs(), history.newestMs(), 1000))
            for (const auto &p : run)
                high = std::max(high, p.value);
        QCOMPARE(high, 20000.0);
        QVERIFY(history.recent().front().timeMs <= t0 + durationMs - hour);
    }
    QVERIFY(liveBytes.load() - before < 64 * 1024);
}

// A fifth register in the board's table is drawn and exported like the others,
// in its own steps (tenths of a hectopascal), kept whole and folded alike.
void TestTrendHistory::fifthQuantity()
{
    TrendHistory::Limits limits;
    limits.recentSpanMs = 10 * minute;
    limits.bucketMs = minute;
    TrendHistory history(pressureBoard(), limits);
    QCOMPARE(history.quantities(), std::size_t(5));
    for (std::int64_t t = 0; t < 30 * minute; t += second) {
        Reading r(5);
        r.station = 2;
        r.registers = {std::uint16_t(0x0929), std::uint16_t(0x11D7), std::uint16_t(0x0064), std::uint16_t(0x01C2),
                       std::uint16_t(t == 5 * minute ? 0x2710 : 0x27AC)}; // 1000.0 once, else 1015.6 hPa
        history.append(t0 + t, r, false);
    }
    QVERIFY(!history.buckets().empty());
    double low = 1e9, high = -1e9;
    for (const auto &run : history.runs(4, history.oldestMs(), history.newestMs(), 400)) {
        for (const auto &p : run) {
            low = std::min(low, p.value);
            high = std::max(high, p.value);
        }
    }
    QCOMPARE(low, 1000.0);
    QCOMPARE(high, 1015.6);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(envpanel::writeHistoryCsv(history, out));
    const QList<QByteArray> lines = out.data().split('\n');
    QCOMPARE(lines.value(0), QByteArray("time,station,samples,temperature_c_min,temperature_c_max,humidity_rh_min,"
                                        "humidity_rh_max,illuminance_lux_min,illuminance_lux_max,co2_ppm_min,"
                                        "co2_ppm_max,pressure_hpa_min,pressure_hpa_max"));
    // The bucket of the low reading, and a reading kept whole.
    bool folded = false;
    for (const QByteArray &line : lines) {
        if (line.endsWith(",2,60,23.45,23.45,45.67,45.67,100,100,450,450,1000.0,1015.6"))
            folded = true;
    }
    QVERIFY(folded);
    QVERIFY2(lines.value(lines.size() - 2).endsWith(",2,1,23.45,23.45,45.67,45.67,100,100,450,450,1015.6,1015.6"),
             lines.value(lines.size() - 2).constData());
}

QTEST_APPLESS_MAIN(TestTrendHistory)
#include "tst_trendhistory.moc"
