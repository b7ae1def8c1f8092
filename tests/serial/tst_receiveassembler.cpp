// The receive buffer on its own: when bytes are due for a receive event, with
// the silence after them measured by its own timer or already by the port.
#include "serial/ReceiveAssembler.h"

#include <QSignalSpy>
#include <QTest>

using namespace envpanel;

class TestReceiveAssembler : public QObject
{
    Q_OBJECT

private slots:
    void dueWhen_data();
    void dueWhen();
};

void TestReceiveAssembler::dueWhen_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("receiveTimeout");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<bool>("lineQuiet");
    QTest::addColumn<bool>("dueAtOnce");
    QTest::addColumn<bool>("dueOnceQuiet");

    const QByteArray reply = QByteArray::fromHex("010308092911D7006401C25BF2");
    const QByteArray refusal = QByteArray::fromHex("018302C0F1");
    QTest::newRow("whole reply") << 13 << true << reply << false << true << true;
    QTest::newRow("whole reply, quiet after it") << 13 << true << reply << true << true << true;
    // The buffer's own timer measures the silence after a short reply.
    QTest::newRow("refusal") << 13 << true << refusal << false << false << true;
    // A port whose read ended on the silence has measured it already.
    QTest::newRow("refusal, quiet after it") << 13 << true << refusal << true << true << true;
    QTest::newRow("refusal, no receive time-out") << 13 << false << refusal << true << false << false;
    QTest::newRow("threshold 0") << 0 << true << reply << true << false << false;
}

void TestReceiveAssembler::dueWhen()
{
    QFETCH(int, threshold);
    QFETCH(bool, receiveTimeout);
    QFETCH(QByteArray, batch);
    QFETCH(bool, lineQuiet);
    QFETCH(bool, dueAtOnce);
    QFETCH(bool, dueOnceQuiet);

    ReceiveAssembler buffer;
    buffer.setSilentIntervalUs(3646);
    buffer.setThreshold(threshold);
    buffer.setReceiveTimeout(receiveTimeout);
    QSignalSpy quiet(&buffer, &ReceiveAssembler::quietDue);
    QVERIFY(buffer.append(batch, lineQuiet));
    QCOMPARE(buffer.due(), dueAtOnce);
    if (dueOnceQuiet && !dueAtOnce) {
        QVERIFY(quiet.wait(5000));
        QVERIFY(buffer.due());
    }
    // Whatever was due, taking it leaves nothing due.
    QCOMPARE(buffer.take(0), batch);
    QVERIFY(!buffer.due());
}

QTEST_GUILESS_MAIN(TestReceiveAssembler)
#include "tst_receiveassembler.moc"
