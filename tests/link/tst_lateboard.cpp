// A board that answers later than the reply window, through the one master,
// seen from the bus between them. The board paces its bytes at the line's rate
// and changes its registers on every read, so each of its replies is its own:
// the k-th reply it sends answers the k-th request it heard. Against that, no
// reading may be the reply to an earlier request, no request may go out while
// a reply is on the wire, and every reply not taken must be counted late.
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "link/WireTime.h"

#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace envpanel;

namespace {

// The read of four registers from the board at 1, and the 13 bytes of its reply.
const Request reading = makeRequest(RequestKind::Measurement, measurementHead(1, 3, 0, 4));
constexpr int replyBytes = 13;

enum class Asker {
    Window, // the window's policy, a held poll every 50 ms
    Cli50,  // --timeout 50, two retries, one request after the other
    Cli,    // the CLI's default time-out, 200 ms
};

QByteArray bytesOf(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

qint64 usBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// The board, the bus to it and the master on the bus, at one rate.
struct LateRig
{
    BoardSimProcess board;
    PtyBus bus;
    SerialTransport transport;
    std::unique_ptr<BoardMaster> master;
    // The id of every try, in the order written.
    QList<std::uint64_t> writes;
    QList<Exchange> accepted;
    int late = 0;

    QString start(int delayMs, int baud)
    {
        if (!board.start({"--line-model", "--changing", "--delay", QString::number(delayMs), "--baud",
                          QString::number(baud)}))
            return board.errorString();
        if (!bus.attach(board.devicePath(), baud) || !bus.start())
            return QStringLiteral("no bus");
        transport.setDevicePath(bus.devicePath());
        transport.setSettings(QStringLiteral("%1,N,8,1").arg(baud));
        if (!transport.open())
            return transport.errorString();
        master = std::make_unique<BoardMaster>(transport);
        QObject::connect(master.get(), &BoardMaster::requestWritten, master.get(),
                         [this](const Request &, const QByteArray &, std::uint64_t id) { writes << id; });
        QObject::connect(master.get(), &BoardMaster::replyAccepted, master.get(),
                         [this](const Exchange &e) { accepted << e; });
        QObject::connect(master.get(), &BoardMaster::lateReply, master.get(), [this] { ++late; });
        return {};
    }

    // What the board sent, whole replies in order, and when each was handed on.
    QList<QPair<std::chrono::steady_clock::time_point, QByteArray>> replies() const
    {
        QList<QPair<std::chrono::steady_clock::time_point, QByteArray>> out;
        QByteArray pending;
        for (const PtyBus::Traffic &t : bus.traffic()) {
            if (t.fromMaster)
                continue;
            pending += t.bytes;
            while (pending.size() >= replyBytes) {
                out.append({t.at, pending.left(replyBytes)});
                pending.remove(0, replyBytes);
            }
        }
        return out;
    }
};

} // namespace

Q_DECLARE_METATYPE(Asker)

class TestLateBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Exchange>(); }
    void laterThanTheWindow_data();
    void laterThanTheWindow();
};

void TestLateBoard::laterThanTheWindow_data()
{
    QTest::addColumn<Asker>("asker");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("baud");

    const struct {
        Asker asker;
        const char *name;
    } askers[] = {{Asker::Window, "window"}, {Asker::Cli50, "--timeout 50"}, {Asker::Cli, "default time-out"}};
    for (const auto &asker : askers) {
        for (const int baud : {9600, 38400}) {
            for (const int delay : {40, 70, 120}) {
                QTest::addRow("%s, %d ms late, %d baud", asker.name, delay, baud) << asker.asker << delay << baud;
            }
        }
    }
}

void TestLateBoard::laterThanTheWindow()
{
    QFETCH(Asker, asker);
    QFETCH(int, delayMs);
    QFETCH(int, baud);

    LateRig rig;
    const QString why = rig.start(delayMs, baud);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    constexpr int wanted = 24;
    QTimer poll;
    if (asker == Asker::Window) {
        poll.setTimerType(Qt::PreciseTimer);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (rig.writes.size() < wanted)
                rig.master->submit(reading, BoardMaster::Hold::LatestOnly);
        });
        poll.start(50);
    } else {
        rig.master->setPolicy({asker == Asker::Cli50 ? 50 : 200, 2, true});
        // The next request once the one before has ended, as the CLI asks.
        connect(rig.master.get(), &BoardMaster::finished, this, [&] {
            if (rig.writes.size() < wanted)
                rig.master->submit(reading);
        });
        rig.master->submit(reading);
    }
    QTRY_VERIFY_WITH_TIMEOUT(rig.writes.size() >= wanted, 60000);
    poll.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.master->busy() && !rig.master->lineHeld(), 10000);
    // Every request the board heard is answered: the last reply may still be
    // crossing the bus.
    QTRY_COMPARE_WITH_TIMEOUT(rig.replies().size(), rig.bus.requests().size(), 5000);
    QCOMPARE(rig.bus.requests().size(), rig.writes.size());

    // Each reading is the board's reply to a try of its own request.
    const auto replies = rig.replies();
    for (const Exchange &e : rig.accepted) {
        const QByteArray frame = bytesOf(e.replyFrame);
        int k = 0;
        while (k < replies.size() && replies.at(k).second != frame)
            ++k;
        QVERIFY2(k < replies.size(), "a reading the board never sent");
        QVERIFY2(rig.writes.at(k) == e.id,
                 qPrintable(QStringLiteral("request %1 took the reply to request %2 (write %3)")
                                .arg(e.id).arg(rig.writes.at(k)).arg(k)));
    }

    // No request while a reply was on the wire: a reply is handed on once its
    // last byte has crossed, so it was on the wire for its wire time before,
    // and a request written is on the wire for its own.
    const qint64 replyWireUs = wireTimeUs(replyBytes, baud) + wireTimeUs(8, baud);
    const auto traffic = rig.bus.traffic();
    for (const auto &[at, frame] : replies) {
        for (const PtyBus::Traffic &t : traffic) {
            if (!t.fromMaster)
                continue;
            const qint64 before = usBetween(t.at, at);
            // A millisecond's room for the bus thread on a loaded machine.
            QVERIFY2(before <= 0 || before >= replyWireUs - 1000,
                     qPrintable(QStringLiteral("a request %1 us before a reply's last byte").arg(before)));
        }
    }

    // Every reply not taken is counted late, in the signal and in the record.
    const LineRecord::Station station = rig.master->record().stations().at(1);
    QCOMPARE(int(rig.accepted.size()) + rig.late, int(replies.size()));
    QCOMPARE(int(station.late), rig.late);
    QCOMPARE(int(station.outcomes[std::size_t(Outcome::Accepted)]), int(rig.accepted.size()));

    // The window's allowance has grown to take a board later than it at first:
    // most readings come through, and the diagnostics see the allowance.
    if (asker == Asker::Window) {
        QVERIFY2(rig.accepted.size() >= wanted / 2, qPrintable(QString::number(rig.accepted.size())));
        const int answerMs = delayMs + int((frameGapUs(baud) + 999) / 1000);
        if (answerMs > 50)
            QVERIFY2(rig.master->record().allowanceMs() > answerMs,
                     qPrintable(QString::number(rig.master->record().allowanceMs())));
    }
}

QTEST_MAIN(TestLateBoard)
#include "tst_lateboard.moc"
