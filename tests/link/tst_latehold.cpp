// The master's hold for a late answer, on its own clock: after a request
// ends without its reply, a request that answer could pass for waits, another
// station's does not, and another station's exchange in between does not end
// the wait; and on a line that hands bytes on at once, replies are the
// requests' own again soon after a refusal. Times in microseconds at 9600 baud:
// a request takes 8333 us on the wire, a reply of four registers 13541 us, and
// the window allows 50 ms more.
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
    QList<Outcome> endings;
    int late = 0;

    void take(std::int64_t nowUs)
    {
        for (const ExchangeSchedule::Action &a : schedule.takeActions()) {
            if (a.kind == ExchangeSchedule::Action::Kind::Write)
                writes.append({a.request.frame[0], nowUs});
            if (a.kind == ExchangeSchedule::Action::Kind::Late)
                ++late;
            if (a.kind == ExchangeSchedule::Action::Kind::Finish)
                endings.append(a.ending.outcome);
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
    void promptRepliesAfterARefusal_data();
    void promptRepliesAfterARefusal();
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

void TestLateHold::promptRepliesAfterARefusal_data()
{
    QTest::addColumn<qint64>("firstAnswerUs"); // the first three replies come this long after the write
    QTest::addColumn<QString>("fault");             // what the fourth request gets

    // A pseudo-terminal or a gateway hands a reply on at once, 500 us after the
    // write; on a loaded machine the first replies may still be read later
    // than the wire could have brought them.
    QTest::newRow("prompt from the start, a garbled reply") << qint64(500) << QStringLiteral("checksum");
    QTest::newRow("late at first, a garbled reply") << qint64(40'000) << QStringLiteral("checksum");
    QTest::newRow("late at first, no reply") << qint64(40'000) << QStringLiteral("silent");
}

// The board answers every request but the fourth at once: a prompt answer
// after the refusal may at first pass for the refused request's late one, but
// polling does not lose every reading from then on.
void TestLateHold::promptRepliesAfterARefusal()
{
    QFETCH(qint64, firstAnswerUs);
    QFETCH(QString, fault);

    Line line;
    std::int64_t now = 0;
    constexpr int requests = 12;
    for (int i = 0; i < requests; ++i) {
        const qsizetype written = line.writes.size();
        line.schedule.submit(reading(1), ExchangeSchedule::Hold::Queue, now);
        line.take(now);
        for (int step = 0; line.writes.size() == written && step < 50; ++step)
            line.runTo(now += 50'000);
        QCOMPARE(line.writes.size(), written + 1);
        now = line.writes.last().second + (i < 3 ? firstAnswerUs : 500);
        std::vector<std::uint8_t> reply = replyFrom(1);
        if (i == 3 && fault == QLatin1String("checksum"))
            reply.back() ^= 0xFF;
        if (i != 3 || fault != QLatin1String("silent")) {
            line.schedule.received(reply, now);
            line.take(now);
        }
        // The reply window and any hold after it have passed.
        line.runTo(now += 1'500'000);
    }
    QCOMPARE(line.endings.size(), requests);
    QCOMPARE(line.endings.mid(0, 3), QList<Outcome>(3, Outcome::Accepted));
    QCOMPARE(line.endings.at(3), fault == QLatin1String("silent") ? Outcome::Silent : Outcome::Checksum);
    // At most the first after the refusal is lost.
    const QList<Outcome> after = line.endings.mid(5);
    QCOMPARE(after, QList<Outcome>(after.size(), Outcome::Accepted));
}

QTEST_APPLESS_MAIN(TestLateHold)
#include "tst_latehold.moc"
