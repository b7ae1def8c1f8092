// The master's hold for a late answer, on its own clock: after a request
// ends without its reply, a request that answer could pass for waits, another
// station's does not, and another station's exchange in between does not end
// the wait. Times in microseconds at 9600 baud: a request takes 8333 us on the
// wire, a reply of four registers 13541 us, and the window allows 50 ms more.
#include "core/Crc16.h"
#include "link/ExchangeSchedule.h"

#include <QTest>

using namespace envpanel;

namespace {

Request reading(int station)
{
    return makeRequest(RequestKind::Measurement, measurementHead(std::uint8_t(station), 3, 0, 4));
}

std::vector<std::uint8_t> replyFrom(int station)
{
    std::vector<std::uint8_t> frame{std::uint8_t(station), 3, 8, 0x09, 0x29, 0x11, 0xD7, 0x00, 0x64, 0x01, 0xC2};
    const std::uint16_t crc = crc16Modbus(frame);
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
    return frame;
}

// The first request's window ends 8333 + 13541 + 50000 us after its write at 0.
constexpr std::int64_t windowEndUs = 8333 + 13541 + 50000;

// When the schedule wrote a request to station, from its actions; -1: not yet.
struct Line {
    ExchangeSchedule schedule{9600};
    QList<QPair<int, std::int64_t>> writes;
    int late = 0;

    void take(std::int64_t nowUs)
    {
        for (const ExchangeSchedule::Action &a : schedule.takeActions()) {
            if (a.kind == ExchangeSchedule::Action::Kind::Write)
                writes.append({a.request.frame[0], nowUs});
            if (a.kind == ExchangeSchedule::Action::Kind::Late)
                ++late;
        }
    }
    // Runs the clock from deadline to deadline up to untilUs.
    void runTo(std::int64_t untilUs)
    {
        for (int i = 0; i < 100; ++i) {
            const auto due = schedule.nextDeadlineUs();
            if (!due || *due > untilUs)
                break;
            schedule.advance(*due);
            take(*due);
        }
        schedule.advance(untilUs);
        take(untilUs);
    }
};

} // namespace

class TestLateHold : public QObject
{
    Q_OBJECT

private slots:
    void nextRequestWaits_data();
    void nextRequestWaits();
};

void TestLateHold::nextRequestWaits_data()
{
    QTest::addColumn<int>("between");  // station asked and answered in between; 0: none
    QTest::addColumn<int>("next");     // station of the request after
    QTest::addColumn<bool>("held");    // it waits 100 ms past the first window

    QTest::newRow("the same station waits") << 0 << 1 << true;
    QTest::newRow("another station goes at once") << 0 << 2 << false;
    QTest::newRow("the address read at 250 waits") << 0 << 250 << true;
    QTest::newRow("another station's exchange between keeps the wait") << 2 << 1 << true;
}

void TestLateHold::nextRequestWaits()
{
    QFETCH(int, between);
    QFETCH(int, next);
    QFETCH(bool, held);

    Line line;
    line.schedule.submit(reading(1), ExchangeSchedule::Hold::Queue, 0);
    line.take(0);
    line.runTo(windowEndUs); // silent
    std::int64_t now = windowEndUs;
    if (between != 0) {
        line.schedule.submit(reading(between), ExchangeSchedule::Hold::Queue, now);
        line.take(now);
        QCOMPARE(line.writes.size(), 2); // not held: another station
        now += 8333 + 20000;
        line.schedule.received(replyFrom(between), now);
        line.take(now);
    }
    const Request request = next == 250 ? makeRequest(RequestKind::AddressRead, addressReadHead()) : reading(next);
    line.schedule.submit(request, ExchangeSchedule::Hold::Queue, now);
    line.take(now);
    line.runTo(windowEndUs + 200'000);
    QCOMPARE(line.writes.last().first, next);
    const std::int64_t writtenUs = line.writes.last().second;
    if (held)
        QVERIFY2(writtenUs >= windowEndUs + 100'000, qPrintable(QString::number(writtenUs)));
    else
        QCOMPARE(writtenUs, now);
    QCOMPARE(line.late, 0);
}

QTEST_APPLESS_MAIN(TestLateHold)
#include "tst_latehold.moc"
