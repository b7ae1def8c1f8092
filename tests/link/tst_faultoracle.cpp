// The simulated board's faults as the oracle of the line's record: each fault,
// on every K-th reply, shows up through the master over a real pseudo-terminal
// as its own kind and nothing else, with the count the board's options give.
// Then the response times against the wire, two boards at one address, and a
// reply that comes after its window.
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"

#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace envpanel;

namespace {

const QStringList fixedValues{QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")};

Request reading()
{
    return makeRequest(RequestKind::Measurement, measurementHead(1, 3, 0, 4));
}

// What a row expects in the record of station 1, besides the accepted replies.
struct Expected {
    Outcome outcome = Outcome::Accepted;
    int exceptionCode = 0;
    int late = 0;
    int strayBytes = 0;
};

// The master on a serial line to one board, or to a bus of several.
struct Rig {
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    std::unique_ptr<PtyBus> bus;
    std::unique_ptr<SerialTransport> transport;
    std::unique_ptr<BoardMaster> master;
    QString error;

    bool start(const QList<QStringList> &boardOptions, int baud = 9600, bool collisions = false)
    {
        for (const QStringList &options : boardOptions) {
            boards.push_back(std::make_unique<BoardSimProcess>());
            if (!boards.back()->start(options)) {
                error = boards.back()->errorString();
                return false;
            }
        }
        QString device = boards.front()->devicePath();
        if (boards.size() > 1) {
            bus = std::make_unique<PtyBus>();
            bus->setCollisions(collisions);
            for (const auto &board : boards) {
                if (!bus->attach(board->devicePath(), baud)) {
                    error = QStringLiteral("cannot attach %1").arg(board->devicePath());
                    return false;
                }
            }
            if (!bus->start()) {
                error = QStringLiteral("no bus");
                return false;
            }
            device = bus->devicePath();
        }
        transport = std::make_unique<SerialTransport>();
        transport->setDevicePath(device);
        transport->setSettings(QStringLiteral("%1,N,8,1").arg(baud));
        if (!transport->open()) {
            error = transport->errorString();
            return false;
        }
        master = std::make_unique<BoardMaster>(*transport);
        return true;
    }

    // n readings one after the other; a reply left silent is waited for
    // until it comes late when awaitLate, so that it is never taken for the
    // next one's. False when an ending did not come.
    bool read(int n, bool awaitLate = false)
    {
        QSignalSpy finished(master.get(), &BoardMaster::finished);
        QSignalSpy late(master.get(), &BoardMaster::lateReply);
        for (int i = 0; i < n; ++i) {
            master->submit(reading());
            if (!finished.wait(5000))
                return false;
            const auto e = finished.takeFirst().at(0).value<Exchange>();
            if (awaitLate && e.outcome == Outcome::Silent && late.isEmpty() && !late.wait(5000))
                return false;
            late.clear();
        }
        return true;
    }

    LineRecord::Station station(int number = 1) const
    {
        const auto &stations = master->record().stations();
        const auto it = stations.find(number);
        return it == stations.end() ? LineRecord::Station{} : it->second;
    }
};

QString countsText(const LineRecord::Station &s)
{
    QStringList parts;
    for (int k = 0; k < outcomeKinds; ++k)
        parts << QString::number(s.outcomes[std::size_t(k)]);
    return QStringLiteral("outcomes %1; late %2; stray %3").arg(parts.join(u' ')).arg(s.late).arg(s.strayBytes);
}

} // namespace

Q_DECLARE_METATYPE(Expected)

class TestFaultOracle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Exchange>(); }
    void eachFaultItsOwnKind_data();
    void eachFaultItsOwnKind();
    void replyTimeIsTheWires_data();
    void replyTimeIsTheWires();
    void twoBoardsAtOneAddress();
};

void TestFaultOracle::eachFaultItsOwnKind_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("requests");
    QTest::addColumn<Expected>("expected");

    // The board counts the requests it answers from 1 and applies its faults
    // to every K-th: of 20 requests, those 4, 8, 12, 16 and 20 for K = 4.
    QTest::newRow("no fault") << QStringList{} << 0 << 20 << Expected{};
    QTest::newRow("silent") << QStringList{"--silent"} << 4 << 20 << Expected{Outcome::Silent};
    QTest::newRow("bad checksum") << QStringList{"--bad-crc"} << 4 << 20 << Expected{Outcome::Checksum};
    QTest::newRow("wrong address") << QStringList{"--wrong-address"} << 4 << 20 << Expected{Outcome::WrongStation};
    QTest::newRow("exception 3") << QStringList{"--exception", "3"} << 4 << 20 << Expected{Outcome::Exception, 3};
    QTest::newRow("exception 2, every 5th") << QStringList{"--exception", "2"} << 5 << 20
                                            << Expected{Outcome::Exception, 2};
    QTest::newRow("cut to 5 bytes") << QStringList{"--truncate", "5"} << 4 << 20
                                    << Expected{Outcome::WrongFunctionOrLength};
    // Bytes before a good reply: it is taken, and the noise counted as stray.
    QTest::newRow("7 bytes of noise") << QStringList{"--noise", "7"} << 4 << 20
                                      << Expected{Outcome::Accepted, 0, 0, 5 * 7};
    // 1200 ms is beyond the reply window of 13 + 8 bytes at 9600 baud and
    // the allowance, even grown to its longest (1 s): the request ends
    // silent, its reply is counted late.
    QTest::newRow("1200 ms late") << QStringList{"--delay", "1200"} << 4 << 20
                                 << Expected{Outcome::Silent, 0, 5, 0};
}

void TestFaultOracle::eachFaultItsOwnKind()
{
    QFETCH(QStringList, fault);
    QFETCH(int, every);
    QFETCH(int, requests);
    QFETCH(Expected, expected);

    QStringList options = fixedValues + QStringList{"--line-model"} + fault;
    if (every > 0)
        options << QStringLiteral("--fault-every") << QString::number(every);
    Rig rig;
    QVERIFY2(rig.start({options}), qPrintable(rig.error));
    QVERIFY(rig.read(requests, expected.late > 0));

    const int faulty = every > 0 ? requests / every : 0;
    std::array<std::uint64_t, outcomeKinds> outcomes{};
    outcomes[std::size_t(Outcome::Accepted)] = std::uint64_t(requests - faulty);
    outcomes[std::size_t(expected.outcome)] += std::uint64_t(faulty);
    const LineRecord::Station s = rig.station();
    const QString got = countsText(s);
    QCOMPARE(s.requests, std::uint64_t(requests));
    for (int k = 0; k < outcomeKinds; ++k)
        QVERIFY2(s.outcomes[std::size_t(k)] == outcomes[std::size_t(k)], qPrintable(got));
    if (expected.outcome == Outcome::Exception) {
        QCOMPARE(int(s.exceptions.size()), 1);
        QCOMPARE(s.exceptions.at(expected.exceptionCode), std::uint64_t(faulty));
    } else {
        QVERIFY(s.exceptions.empty());
    }
    QVERIFY2(s.late == std::uint64_t(expected.late), qPrintable(got));
    // The noise may come in the line's quiet before a reply, nobody's then.
    const std::uint64_t stray = rig.station(1).strayBytes + rig.station(0).strayBytes;
    QVERIFY2(stray == std::uint64_t(expected.strayBytes), qPrintable(got));
    // No other station appears in the record.
    for (const auto &[number, station] : rig.master->record().stations())
        QVERIFY2(number == 1 || station.requests == 0, qPrintable(QString::number(number)));
    // Accepted replies are timed, the others not.
    std::uint64_t timed = 0;
    for (std::uint64_t n : s.lastByteBuckets)
        timed += n;
    QCOMPARE(timed, outcomes[std::size_t(Outcome::Accepted)]);
}

void TestFaultOracle::replyTimeIsTheWires_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("expectedMs");

    // From the request's last byte to the reply's last byte the board waits
    // the silent interval, then its 13 bytes cross the wire, ten bits each:
    // 3.5 characters (at least 1.75 ms above 19200 baud) plus 130 bits.
    QTest::newRow("9600") << 9600 << (35.0 + 130.0) / 9600 * 1000;   // 17.19 ms
    QTest::newRow("19200") << 19200 << (35.0 + 130.0) / 19200 * 1000; // 8.59 ms
    QTest::newRow("38400") << 38400 << 1.75 + 130.0 / 38400 * 1000;    // 5.14 ms
}

void TestFaultOracle::replyTimeIsTheWires()
{
    QFETCH(int, baud);
    QFETCH(double, expectedMs);

    Rig rig;
    QVERIFY2(rig.start({fixedValues + QStringList{"--line-model"}}, baud), qPrintable(rig.error));
    QVERIFY(rig.read(100));
    const LineRecord::Station s = rig.station();
    QCOMPARE(s.outcomes[std::size_t(Outcome::Accepted)], std::uint64_t(100));
    const auto p50 = LineRecord::quantileMs(s, 0.5);
    QVERIFY(p50);
    const double allowed = std::max(0.1 * expectedMs, 0.5);
    // The machine only ever makes the reply later: a loaded one, or an idle
    // virtual one waking its processors for each step of the exchange (1.1 to
    // 1.5 ms at 38400 baud). Above the wire's time, up to nine tenths of the
    // request's own wire time, which a record timed from the write instead of
    // the request's last byte would add whole.
    const double allowedLate = std::max(allowed, 80.0 / baud * 1000 * 0.9);
    QVERIFY2(*p50 >= expectedMs - allowed && *p50 <= expectedMs + allowedLate,
             qPrintable(QStringLiteral("p50 %1 ms, the wire's %2 ms").arg(*p50).arg(expectedMs)));
    // The wire times the record keeps are the line's: 8 and 13 bytes.
    QVERIFY(std::abs(s.requestWireMs - 80.0 / baud * 1000) < 0.01);
    QVERIFY(std::abs(s.replyWireMs - 130.0 / baud * 1000) < 0.01);
}

void TestFaultOracle::twoBoardsAtOneAddress()
{
    // Both at address 1 with readings of their own, answering at once on one pair.
    Rig rig;
    QVERIFY2(rig.start({{"--fixed", "0929,11D7,0064,01C2", "--line-model"},
                        {"--fixed", "FC18,2710,FFFF,1388", "--line-model"}},
                       9600, true),
             qPrintable(rig.error));
    QVERIFY(rig.read(20));
    const LineRecord::Station s = rig.station();
    const QString got = countsText(s);
    // Answers laid over each other fail their checksum (or, cut short, their
    // length). On a loaded machine one board is now and then late enough that
    // the two answers follow each other and the first is taken whole; the
    // garbled ones stay the most by far.
    const std::uint64_t garbled = s.outcomes[std::size_t(Outcome::Checksum)]
        + s.outcomes[std::size_t(Outcome::WrongFunctionOrLength)];
    QVERIFY2(garbled >= 12, qPrintable(got));
    QVERIFY2(garbled >= 3 * s.outcomes[std::size_t(Outcome::Accepted)], qPrintable(got));
    QCOMPARE(s.requests, std::uint64_t(20));
}

QTEST_MAIN(TestFaultOracle)
#include "tst_faultoracle.moc"
