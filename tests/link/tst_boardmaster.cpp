// The one master in front of the simulated board, over real pseudo-terminals:
// how each request ends, and that one exchange is on the line at a time, seen
// from the bus between the master and the board.
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"
#include "link/WireTime.h"

#include "support/BoardSimProcess.h"
#include "support/MissingPeer.h"
#include "support/PseudoTerminal.h"
#include "support/PtyBus.h"
#include "support/Ser2NetProcess.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <numeric>
#include <memory>

using namespace envpanel;

namespace {

// A reading of 23.45 °C, 45.67 %, 100 lx and 450 ppm as the board sends it.
const QStringList fixedValues{QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")};
const QByteArray fixedReply = QByteArray::fromHex("010308092911D7006401C25BF2");

Request reading(int registers = 4)
{
    return makeRequest(RequestKind::Measurement, measurementHead(1, 3, 0, std::uint8_t(registers)));
}

Request addressRead()
{
    return makeRequest(RequestKind::AddressRead, addressReadHead());
}

Request deviceInfo()
{
    return makeRequest(RequestKind::DeviceInfo, deviceInfoHead(1));
}

enum class Line { Serial, Bus, Tcp };

// The board, the line to it and the master on that line.
struct Rig
{
    BoardSimProcess board;
    std::unique_ptr<PtyBus> bus;
    Ser2NetProcess gateway;
    std::unique_ptr<Transport> transport;
    std::unique_ptr<BoardMaster> master;
    QList<Exchange> endings;
    QList<QByteArray> late;
    QByteArray received;

    bool start(const QStringList &boardOptions, Line line = Line::Serial, QString *why = nullptr)
    {
        QString ignored;
        QString &error = why ? *why : ignored;
        if (!board.start(boardOptions)) {
            error = board.errorString();
            return false;
        }
        QString device = board.devicePath();
        if (line == Line::Bus) {
            bus = std::make_unique<PtyBus>();
            if (!bus->attach(device) || !bus->start()) {
                error = QStringLiteral("no bus");
                return false;
            }
            device = bus->devicePath();
        }
        if (line == Line::Tcp) {
            if (!gateway.start(device)) {
                error = gateway.errorString();
                return false;
            }
            auto tcp = std::make_unique<TcpTransport>();
            tcp->setAddress(gateway.address());
            transport = std::move(tcp);
        } else {
            auto serial = std::make_unique<SerialTransport>();
            serial->setDevicePath(device);
            serial->setSettings(QStringLiteral("9600,N,8,1"));
            transport = std::move(serial);
        }
        if (!transport->open()) {
            error = transport->errorString();
            return false;
        }
        master = std::make_unique<BoardMaster>(*transport);
        QObject::connect(master.get(), &BoardMaster::finished, master.get(),
                         [this](const Exchange &e) { endings << e; });
        QObject::connect(master.get(), &BoardMaster::lateReply, master.get(),
                         [this](const Request &, const QByteArray &frame) { late << frame; });
        QObject::connect(master.get(), &BoardMaster::bytesReceived, master.get(),
                         [this](const QByteArray &bytes) { received += bytes; });
        return true;
    }

    const Exchange *ending(std::uint64_t id) const
    {
        for (const Exchange &e : endings) {
            if (e.id == id)
                return &e;
        }
        return nullptr;
    }
};

QByteArray bytesOf(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

qint64 usBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// What the bus saw, checked against one exchange at a time: after each request
// the next one comes only once the board's answer has been handed on and the
// line has then been quiet for the frame gap, or, for a request left
// unanswered, once its reply window has passed. Returns what went wrong.
QString checkOneAtATime(const QList<PtyBus::Traffic> &traffic, qint64 unansweredUs)
{
    const qint64 gap = frameGapUs(9600);
    std::optional<std::chrono::steady_clock::time_point> lastRequest, lastReply;
    bool answered = true;
    int requests = 0;
    for (const PtyBus::Traffic &t : traffic) {
        if (!t.fromMaster) {
            lastReply = t.at;
            answered = true;
            continue;
        }
        if (lastRequest) {
            if (answered) {
                if (usBetween(*lastReply, t.at) < gap)
                    return QStringLiteral("request %1 came %2 us after the reply before")
                        .arg(requests).arg(usBetween(*lastReply, t.at));
            } else if (usBetween(*lastRequest, t.at) < unansweredUs) {
                return QStringLiteral("request %1 came %2 us after an unanswered one")
                    .arg(requests).arg(usBetween(*lastRequest, t.at));
            }
        }
        lastRequest = t.at;
        answered = false;
        ++requests;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Line)

class TestBoardMaster : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void frameOfItsOwn();
    void noiseAsTheLineTurnsEndsNothing();
    void lateReplyChangesNothing();
    void lateAddressReplyIsNoReading();
    void cliPolicy_data();
    void cliPolicy();
    void oneExchangeAtATime();
    void heldPollsAreReplaced();
    void buttonsAreKeptWhilePolling();
    void silentBoardHoldsPolls();
    void lostLineEndsEverything();
};

void TestBoardMaster::outcomes_data()
{
    QTest::addColumn<Line>("line");
    QTest::addColumn<QStringList>("boardOptions");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("exceptionCode");
    // What the window's receive box shows of the exchange.
    QTest::addColumn<QByteArray>("shown");

    for (Line line : {Line::Serial, Line::Tcp}) {
        const char *name = line == Line::Serial ? "serial" : "tcp";
        QTest::addRow("%s: accepted", name) << line << fixedValues << Outcome::Accepted << 0 << fixedReply;
        QTest::addRow("%s: exception 2", name) << line << (fixedValues + QStringList{"--exception", "2"})
                                               << Outcome::Exception << 2 << QByteArray::fromHex("018302C0F1");
    }
    QTest::newRow("silent") << Line::Serial << (fixedValues + QStringList{"--silent"})
                            << Outcome::Silent << 0 << QByteArray();
    QTest::newRow("bad checksum") << Line::Serial << (fixedValues + QStringList{"--bad-crc"})
                                  << Outcome::Checksum << 0 << QByteArray::fromHex("010308092911D7006401C2A40D");
    // The next address up, with a checksum of its own that holds.
    QTest::newRow("wrong station") << Line::Serial << (fixedValues + QStringList{"--wrong-address"})
                                   << Outcome::WrongStation << 0 << QByteArray();
    QTest::newRow("exception 1") << Line::Serial << (fixedValues + QStringList{"--exception", "1"})
                                 << Outcome::Exception << 1 << QByteArray();
    QTest::newRow("cut to 5 bytes") << Line::Serial << (fixedValues + QStringList{"--truncate", "5"})
                                    << Outcome::WrongFunctionOrLength << 0 << fixedReply.left(5);
    QTest::newRow("cut to 12 bytes") << Line::Serial << (fixedValues + QStringList{"--truncate", "12"})
                                     << Outcome::WrongFunctionOrLength << 0 << fixedReply.left(12);
    QTest::newRow("noise before the reply") << Line::Serial << (fixedValues + QStringList{"--noise", "5"})
                                            << Outcome::Accepted << 0 << QByteArray();
    // A board that takes 30 ms to answer is still answered in time.
    QTest::newRow("30 ms late, on the wire") << Line::Serial
                                             << (fixedValues + QStringList{"--line-model", "--delay", "30"})
                                             << Outcome::Accepted << 0 << fixedReply;
    QTest::newRow("byte by byte") << Line::Serial
                                  << (fixedValues + QStringList{"--line-model", "--fifo", "1"})
                                  << Outcome::Accepted << 0 << fixedReply;
}

void TestBoardMaster::outcomes()
{
    QFETCH(Line, line);
    QFETCH(QStringList, boardOptions);
    QFETCH(Outcome, outcome);
    QFETCH(int, exceptionCode);
    QFETCH(QByteArray, shown);

    if (line == Line::Tcp && !Ser2NetProcess::available())
        ENVPANEL_SKIP_WITHOUT_PEER("ser2net is not installed");
    Rig rig;
    QString why;
    QVERIFY2(rig.start(boardOptions, line, &why), qPrintable(why));
    QSignalSpy accepted(rig.master.get(), &BoardMaster::replyAccepted);
    QSignalSpy written(rig.master.get(), &BoardMaster::requestWritten);

    const std::uint64_t id = rig.master->submit(reading());
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 1, 5000);
    const Exchange &e = rig.endings.first();
    QCOMPARE(e.id, id);
    QCOMPARE(e.outcome, outcome);
    QCOMPARE(e.exceptionCode, exceptionCode);
    QCOMPARE(e.tries, 1);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().at(1).toByteArray(), QByteArray::fromHex("0103000000044409"));
    QCOMPARE(accepted.size(), outcome == Outcome::Accepted ? 1 : 0);
    if (!shown.isEmpty())
        QCOMPARE(rig.received, shown);
    if (outcome == Outcome::Accepted) {
        QCOMPARE(bytesOf(e.replyFrame), fixedReply);
        QCOMPARE(e.reply.values[0], std::optional<std::string>("23.45"));
        QCOMPARE(e.reply.values[1], std::optional<std::string>("45.67"));
        QCOMPARE(e.reply.values[2], std::optional<std::string>("100"));
        QCOMPARE(e.reply.values[3], std::optional<std::string>("450"));
        QVERIFY(e.firstByteUs >= e.writtenUs);
        QVERIFY(e.lastByteUs >= e.firstByteUs);
    } else {
        QVERIFY(!e.reply.values[0]);
    }
    // Eight bytes at 9600 baud take 8333 us on the wire.
    QCOMPARE(e.sentUs - e.writtenUs, qint64(8333));

    const LineRecord::Station station = rig.master->record().stations().at(1);
    QCOMPARE(station.requests, std::uint64_t(1));
    QCOMPARE(station.outcomes[std::size_t(outcome)], std::uint64_t(1));
    if (outcome == Outcome::Exception)
        QCOMPARE(station.exceptions.at(exceptionCode), std::uint64_t(1));
    if (outcome == Outcome::Accepted) {
        // One response time, from the request's last byte on the wire.
        QCOMPARE(std::accumulate(station.lastByteBuckets.begin(), station.lastByteBuckets.end(), std::uint64_t(0)),
                 std::uint64_t(1));
        QCOMPARE(station.requestWireMs, 8333 / 1000.0);
        QCOMPARE(station.replyWireMs, 13541 / 1000.0);
        if (boardOptions.contains(QStringLiteral("--delay"))) {
            // 30 ms late, and the reply's 13 bytes on the wire at 9600 baud.
            QVERIFY2(station.lastByteMaxMs >= 30 + 13.54, qPrintable(QString::number(station.lastByteMaxMs)));
            QVERIFY(*LineRecord::quantileMs(station, 0.5) >= 30 + 13.54);
        }
    }
    QVERIFY(!rig.master->busy());
}

// The window's measurement read goes out with a ninth byte, 00.
void TestBoardMaster::frameOfItsOwn()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues, Line::Bus, &why), qPrintable(why));
    QSignalSpy written(rig.master.get(), &BoardMaster::requestWritten);
    const QByteArray nine = QByteArray::fromHex("010300000004440900");
    rig.master->submit(reading(), BoardMaster::Hold::Queue, nine);
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 1, 5000);
    QCOMPARE(rig.endings.first().outcome, Outcome::Accepted);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().at(1).toByteArray(), nine);
    // Nine bytes at 9600 baud: 9375 us on the wire.
    QCOMPARE(rig.endings.first().sentUs - rig.endings.first().writtenUs, qint64(9375));
    QByteArray onLine;
    for (const PtyBus::Traffic &t : rig.bus->traffic()) {
        if (t.fromMaster)
            onLine += t.bytes;
    }
    QCOMPARE(onLine, nine);
}

// A byte of noise as the line turns round, then the board's answer 15 ms
// later: the reply is still due, and taken.
void TestBoardMaster::noiseAsTheLineTurnsEndsNothing()
{
    PseudoTerminal board;
    QVERIFY(board.isValid());
    SerialTransport transport;
    transport.setDevicePath(board.slavePath());
    transport.setSettings(QStringLiteral("9600,N,8,1"));
    QVERIFY2(transport.open(), qPrintable(transport.errorString()));
    BoardMaster master(transport);
    QSignalSpy finished(&master, &BoardMaster::finished);
    QSignalSpy received(&master, &BoardMaster::bytesReceived);
    // The board's own time to answer once the noise has been seen, well
    // inside its allowance.
    QTimer answer;
    answer.setSingleShot(true);
    connect(&answer, &QTimer::timeout, this, [&] { board.write(fixedReply); });
    connect(&master, &BoardMaster::bytesReceived, this, [&](const QByteArray &bytes) {
        if (bytes == QByteArray::fromHex("00"))
            answer.start(15);
    });

    master.submit(reading());
    QCOMPARE(board.read(8, 5000), QByteArray::fromHex("0103000000044409"));
    QVERIFY(board.write(QByteArray::fromHex("00")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    const Exchange e = finished.first().at(0).value<Exchange>();
    QCOMPARE(e.outcome, Outcome::Accepted);
    QCOMPARE(bytesOf(e.replyFrame), fixedReply);
    QCOMPARE(received.size(), 2);
    QCOMPARE(master.record().stations().at(1).strayBytes, std::uint64_t(1));
}

void TestBoardMaster::lateReplyChangesNothing()
{
    Rig rig;
    QString why;
    // Far beyond any reply window.
    QVERIFY2(rig.start(fixedValues + QStringList{"--line-model", "--delay", "300"}, Line::Serial, &why),
             qPrintable(why));
    QSignalSpy accepted(rig.master.get(), &BoardMaster::replyAccepted);
    rig.master->submit(reading());
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 1, 5000);
    QCOMPARE(rig.endings.first().outcome, Outcome::Silent);
    QTRY_COMPARE_WITH_TIMEOUT(rig.late.size(), 1, 5000);
    QCOMPARE(rig.late.first(), fixedReply);
    QCOMPARE(rig.received, fixedReply);
    QCOMPARE(accepted.size(), 0);
    const LineRecord::Station station = rig.master->record().stations().at(1);
    QCOMPARE(station.late, std::uint64_t(1));
    QCOMPARE(station.outcomes[std::size_t(Outcome::Silent)], std::uint64_t(1));
    QCOMPARE(station.outcomes[std::size_t(Outcome::Accepted)], std::uint64_t(0));
}

// The board's answer to the address read has the shape of a one-register
// reading from its own address: when it comes after its window, while that
// reading is on the line, it is late, and no temperature.
void TestBoardMaster::lateAddressReplyIsNoReading()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues + QStringList{"--address", "7", "--line-model", "--delay", "70"},
                       Line::Serial, &why),
             qPrintable(why));
    QSignalSpy accepted(rig.master.get(), &BoardMaster::replyAccepted);
    rig.master->submit(addressRead());
    const Request oneRegister = makeRequest(RequestKind::Measurement, measurementHead(7, 3, 0, 1));
    rig.master->submit(oneRegister);
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 2, 5000);
    // The address reply as the board at 7 gives it.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.late.isEmpty(), 5000);
    QCOMPARE(rig.late.first(), QByteArray::fromHex("07030200077186"));
    QCOMPARE(rig.endings.at(0).outcome, Outcome::Silent);
    for (const QList<QVariant> &signal : accepted) {
        const Exchange e = signal.at(0).value<Exchange>();
        QVERIFY2(bytesOf(e.replyFrame) != QByteArray::fromHex("07030200077186"), "the address reply taken as a reading");
    }
    QVERIFY(rig.endings.at(1).outcome != Outcome::Accepted
            || rig.endings.at(1).reply.values[0] == std::optional<std::string>("23.45"));
}

void TestBoardMaster::cliPolicy_data()
{
    QTest::addColumn<QStringList>("boardOptions");
    QTest::addColumn<bool>("retrySilent");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("tries");

    QTest::newRow("silent, retried") << QStringList{"--silent"} << true << Outcome::Silent << 3;
    QTest::newRow("silent, a scan") << QStringList{"--silent"} << false << Outcome::Silent << 1;
    QTest::newRow("bad checksum, retried") << QStringList{"--bad-crc"} << false << Outcome::Checksum << 3;
    QTest::newRow("exception, not retried") << QStringList{"--exception", "2"} << true << Outcome::Exception << 1;
    // Every second answer is lost: the first try of the second request.
    QTest::newRow("one answer lost") << QStringList{"--silent", "--fault-every", "2"} << true
                                     << Outcome::Accepted << 2;
}

void TestBoardMaster::cliPolicy()
{
    QFETCH(QStringList, boardOptions);
    QFETCH(bool, retrySilent);
    QFETCH(Outcome, outcome);
    QFETCH(int, tries);

    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues + boardOptions, Line::Bus, &why), qPrintable(why));
    rig.master->setPolicy({200, 2, retrySilent});
    QCOMPARE(rig.master->policy().timeoutMs, 200);
    const bool second = boardOptions.contains(QStringLiteral("--fault-every"));
    if (second) {
        rig.master->submit(reading());
        QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 1, 5000);
        QCOMPARE(rig.endings.first().outcome, Outcome::Accepted);
        rig.endings.clear();
    }
    rig.master->submit(reading());
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 1, 10000);
    QCOMPARE(rig.endings.first().outcome, outcome);
    QCOMPARE(rig.endings.first().tries, tries);
    QCOMPARE(rig.bus->requests().size(), tries + (second ? 1 : 0));
    QVERIFY2(checkOneAtATime(rig.bus->traffic(), 200'000).isEmpty(),
             qPrintable(checkOneAtATime(rig.bus->traffic(), 200'000)));
}

void TestBoardMaster::oneExchangeAtATime()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues + QStringList{"--line-model"}, Line::Bus, &why), qPrintable(why));
    // All at once, as a script or an impatient operator would.
    QList<std::uint64_t> ids;
    for (int i = 0; i < 8; ++i) {
        ids << rig.master->submit(reading());
        ids << rig.master->submit(addressRead());
        ids << rig.master->submit(deviceInfo());
        ids << rig.master->submit(reading(1));
    }
    QVERIFY(rig.master->busy());
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), ids.size(), 20000);
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(rig.endings.at(i).id, ids.at(i));
        QCOMPARE(rig.endings.at(i).outcome, Outcome::Accepted);
    }
    // The board at 1 answers the address read; the one-register read is the temperature.
    QCOMPARE(rig.endings.at(1).reply.address, std::optional<std::string>("1"));
    QCOMPARE(rig.endings.at(2).reply.deviceInfo.has_value(), true);
    QCOMPARE(rig.endings.at(3).reply.values[0], std::optional<std::string>("23.45"));
    QCOMPARE(rig.bus->requests().size(), ids.size());
    const QString fault = checkOneAtATime(rig.bus->traffic(), 0);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(!rig.master->busy());
}

void TestBoardMaster::heldPollsAreReplaced()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues + QStringList{"--line-model"}, Line::Bus, &why), qPrintable(why));
    const std::uint64_t button = rig.master->submit(deviceInfo());
    QList<std::uint64_t> polls;
    for (int i = 0; i < 5; ++i)
        polls << rig.master->submit(reading(), BoardMaster::Hold::LatestOnly);
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 6, 5000);
    // Each poll replaced ends at once, never sent; the last one goes out.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rig.endings.at(i).id, polls.at(i));
        QCOMPARE(rig.endings.at(i).tries, 0);
        QVERIFY(!rig.endings.at(i).sent());
    }
    QCOMPARE(rig.endings.at(4).id, button);
    QCOMPARE(rig.endings.at(4).outcome, Outcome::Accepted);
    QCOMPARE(rig.endings.at(5).id, polls.last());
    QCOMPARE(rig.endings.at(5).outcome, Outcome::Accepted);
    QCOMPARE(rig.bus->requests().size(), 2);
    QCOMPARE(rig.bus->requests().at(1), QByteArray::fromHex("0103000000044409"));
    // Requests never sent are not the line's: one of each went out.
    QCOMPARE(rig.master->record().stations().at(1).requests, std::uint64_t(2));
}

void TestBoardMaster::buttonsAreKeptWhilePolling()
{
    Rig rig;
    QString why;
    // The board takes 10 ms to answer, an exchange some 30 ms on the line; the
    // window polls every 50 ms and a button is pressed every 35 ms, more than
    // the line can carry, so it is never free while the presses go on. A board
    // well inside its 50 ms keeps a loaded machine from making an answer late.
    QVERIFY2(rig.start(fixedValues + QStringList{"--line-model", "--delay", "10"}, Line::Bus, &why),
             qPrintable(why));
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    connect(&poll, &QTimer::timeout, this, [&] { rig.master->submit(reading(1), BoardMaster::Hold::LatestOnly); });
    poll.start(50);
    QList<std::uint64_t> presses;
    QTimer press;
    connect(&press, &QTimer::timeout, this, [&] {
        presses << rig.master->submit(addressRead());
        if (presses.size() == 10)
            press.stop();
    });
    press.start(35);
    QTRY_VERIFY_WITH_TIMEOUT(presses.size() == 10 && std::all_of(presses.begin(), presses.end(), [&](std::uint64_t id) {
                                 return rig.ending(id) != nullptr;
                             }),
                             20000);
    // The cycle goes on: polls are answered after the presses as before them.
    const auto readingsSoFar = [&] {
        return std::count_if(rig.endings.begin(), rig.endings.end(), [](const Exchange &e) {
            return e.request.kind == RequestKind::Measurement && e.outcome == Outcome::Accepted;
        });
    };
    const auto before = readingsSoFar();
    QVERIFY(before >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(readingsSoFar() >= before + 3, 5000);
    poll.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.master->busy(), 5000);
    int readings = 0;
    for (const Exchange &e : rig.endings) {
        if (e.request.kind == RequestKind::AddressRead) {
            QCOMPARE(e.outcome, Outcome::Accepted);
            QCOMPARE(e.reply.address, std::optional<std::string>("1"));
        } else if (e.outcome == Outcome::Accepted) {
            // Only the board's temperature, never the address reply's 00 01.
            QCOMPARE(e.reply.values[0], std::optional<std::string>("23.45"));
            ++readings;
        } else {
            QCOMPARE(e.tries, 0); // replaced while held: nothing else
        }
    }
    QCOMPARE(readings, int(readingsSoFar()));
    QVERIFY(rig.late.isEmpty());
    const QString fault = checkOneAtATime(rig.bus->traffic(), 0);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestBoardMaster::silentBoardHoldsPolls()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues + QStringList{"--silent"}, Line::Bus, &why), qPrintable(why));
    // Polls far faster than a reply window: each waits for the one before.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    connect(&poll, &QTimer::timeout, this, [&] { rig.master->submit(reading(), BoardMaster::Hold::LatestOnly); });
    poll.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(rig.bus->requests().size() >= 6, 10000);
    poll.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.master->busy(), 5000);
    // The reply window at 9600 baud: 8 bytes out, 13 back, and the board's
    // 50 ms to answer, none of it cut short; less 10 ms by which the bus, on a
    // loaded machine, may have been late to read the request before. A poll
    // every 50 ms, the window's fastest cycle, still falls short of it.
    const qint64 windowUs = 8 * 10'000'000 / 9600 + 13 * 10'000'000 / 9600 + 50'000 - 10'000;
    const QString fault = checkOneAtATime(rig.bus->traffic(), windowUs);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    int sent = 0;
    for (const Exchange &e : rig.endings) {
        QCOMPARE(e.outcome, Outcome::Silent);
        sent += e.sent() ? 1 : 0;
    }
    QCOMPARE(sent, rig.bus->requests().size());
    QCOMPARE(rig.master->record().stations().at(1).outcomes[std::size_t(Outcome::Silent)],
             std::uint64_t(sent));
}

void TestBoardMaster::lostLineEndsEverything()
{
    Rig rig;
    QString why;
    QVERIFY2(rig.start(fixedValues + QStringList{"--exit-after", "1"}, Line::Serial, &why), qPrintable(why));
    QSignalSpy lost(rig.master.get(), &BoardMaster::portLost);
    rig.master->submit(reading());
    rig.master->submit(reading());
    rig.master->submit(deviceInfo());
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings.size(), 3, 5000);
    QCOMPARE(rig.endings.at(0).outcome, Outcome::Accepted);
    QCOMPARE(rig.endings.at(1).outcome, Outcome::PortLost);
    QCOMPARE(rig.endings.at(2).outcome, Outcome::PortLost);
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    QVERIFY(!rig.master->busy());
    // A request on a lost line ends as lost, after submit() has returned.
    const std::uint64_t after = rig.master->submit(reading());
    QVERIFY(!rig.ending(after));
    QTRY_VERIFY_WITH_TIMEOUT(rig.ending(after), 5000);
    QCOMPARE(rig.ending(after)->outcome, Outcome::PortLost);
}

QTEST_GUILESS_MAIN(TestBoardMaster)
#include "tst_boardmaster.moc"
