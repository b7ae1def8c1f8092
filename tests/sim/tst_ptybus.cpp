// The tests' bus: several simulated boards on one line, plugged in and taken off
// while it runs, and answers that overlap garbled as on a real pair.
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"
#include "support/SerialDevice.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace envpanel;

namespace {

// The address read at 250, as every board answers it whatever its address.
const QByteArray addressRead = QByteArray::fromHex("FA0300000001" "9181");
// A board at 7 answers it with its address at 0 and 4.
const QByteArray answerOfSeven = QByteArray::fromHex("07030200077186");

} // namespace

class TestPtyBus : public QObject
{
    Q_OBJECT

private slots:
    void answersOnTheLine_data();
    void answersOnTheLine();
    void boardsComeAndGo();
};

void TestPtyBus::answersOnTheLine_data()
{
    QTest::addColumn<int>("boards");
    QTest::addColumn<bool>("collisions");
    QTest::addColumn<bool>("clean");

    QTest::newRow("one board") << 1 << true << true;
    QTest::newRow("boards at 7 and 9, answers queued") << 2 << false << true;
    QTest::newRow("boards at 7 and 9, answers collide") << 2 << true << false;
}

void TestPtyBus::answersOnTheLine()
{
    QFETCH(int, boards);
    QFETCH(bool, collisions);
    QFETCH(bool, clean);

    std::vector<std::unique_ptr<BoardSimProcess>> sims;
    PtyBus bus;
    bus.setCollisions(collisions);
    for (int i = 0; i < boards; ++i) {
        sims.push_back(std::make_unique<BoardSimProcess>());
        // The second board sits at 9: its answer differs from the first's.
        QVERIFY2(sims.back()->start({QStringLiteral("--address"), QString::number(7 + 2 * i)}),
                 qPrintable(sims.back()->errorString()));
        QVERIFY(bus.attach(sims.back()->devicePath()));
    }
    QVERIFY(bus.start());

    SerialDevice master;
    QVERIFY(master.open(bus.devicePath()));
    // Queued answers arrive whole, one after the other; collided ones as one.
    const QByteArray got = master.exchange(addressRead, clean ? 7 * boards : 7, 2000);
    QCOMPARE(got.size(), clean ? 7 * boards : 7);
    if (clean)
        QVERIFY2(got.contains(answerOfSeven), got.toHex(' ').constData());
    else
        QVERIFY2(!got.contains(answerOfSeven), got.toHex(' ').constData());
}

void TestPtyBus::boardsComeAndGo()
{
    PtyBus bus;
    QVERIFY(bus.start());
    SerialDevice master;
    QVERIFY(master.open(bus.devicePath()));
    // Nobody on the line yet.
    QCOMPARE(master.exchange(addressRead, 1, 300), QByteArray());

    BoardSimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--address"), QStringLiteral("7")}), qPrintable(sim.errorString()));
    QVERIFY(bus.attach(sim.devicePath()));
    QCOMPARE(master.exchange(addressRead, 7, 2000), answerOfSeven);

    QVERIFY(bus.detach(sim.devicePath()));
    QCOMPARE(master.exchange(addressRead, 1, 300), QByteArray());
    QVERIFY(!bus.detach(sim.devicePath()));
}

QTEST_GUILESS_MAIN(TestPtyBus)
#include "tst_ptybus.moc"
