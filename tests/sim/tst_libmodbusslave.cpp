// The libmodbus slave and the pty bridge that other tests use as an independent
// peer: a plain request through the bridge comes back as libmodbus answers it.
#include "support/LibmodbusSlave.h"
#include "support/PtyBridge.h"
#include "support/SerialDevice.h"

#include "core/Crc16.h"

#include <QTest>

#include <span>

using namespace envpanel;

// Each test joins a slave on the peer side of a PtyBridge to a SerialDevice on the other side, so
// requests written as plain bytes are answered by libmodbus.
class TestLibmodbusSlave : public QObject
{
    Q_OBJECT

private slots:
    void answersRegisterRead();
    void ignoresOtherAddress();
    void restartsOnSameBridge();
};

void TestLibmodbusSlave::answersRegisterRead()
{
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    LibmodbusSlave slave(1);
    slave.setHoldingRegisters(0, {0x0929, 0x11D7, 0x0064, 0x01C2});
    QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));
    SerialDevice device;
    QVERIFY(device.open(bridge.devicePath()));
    const QByteArray reply = device.exchange(QByteArray::fromHex("0103000000044409"), 13, 2000);
    QCOMPARE(reply.size(), 13);
    QCOMPARE(reply.left(11), QByteArray::fromHex("010308092911D7006401C2"));
    QVERIFY(envpanel::checksumHolds(
            std::span(reinterpret_cast<const std::uint8_t *>(reply.constData()), 13)));
    // The slave may count its reply only after the bytes have reached the master, so the counter
    // is polled.
    QTRY_COMPARE_WITH_TIMEOUT(slave.repliesSent(), 1, 2000);
}

// The request is for address 1 and the slave has 5: nothing may come back within 200 ms, and
// nothing may be counted as sent.
void TestLibmodbusSlave::ignoresOtherAddress()
{
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    LibmodbusSlave slave(5);
    QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));
    SerialDevice device;
    QVERIFY(device.open(bridge.devicePath()));
    QCOMPARE(device.exchange(QByteArray::fromHex("0103000000044409"), 1, 200), QByteArray());
    QCOMPARE(slave.repliesSent(), 0);
}

void TestLibmodbusSlave::restartsOnSameBridge()
{
    // stop() must return and release the device so that a second slave can take it.
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    SerialDevice device;
    QVERIFY(device.open(bridge.devicePath()));
    // The device stays open while the slaves change. Two different values show which slave has
    // answered.
    for (const quint16 value : {quint16(0x1111), quint16(0x2222)}) {
        LibmodbusSlave slave(1);
        slave.setHoldingRegisters(0, {value});
        QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));
        const QByteArray reply = device.exchange(QByteArray::fromHex("010300000001840A"), 7, 2000);
        QCOMPARE(reply.mid(3, 2), QByteArray::fromHex(QByteArray::number(value, 16)));
        slave.stop();
        // After stop() the count is final and can be compared without polling.
        QCOMPARE(slave.repliesSent(), 1);
    }
}

QTEST_GUILESS_MAIN(TestLibmodbusSlave)
#include "tst_libmodbusslave.moc"
