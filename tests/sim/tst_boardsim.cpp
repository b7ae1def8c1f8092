// The simulated board, seen from outside: libmodbus as the master for the standard
// functions, plain reads and writes for the board's own frames.
#include "support/BoardSimProcess.h"
#include "support/LibmodbusSlave.h"
#include "support/PtyBridge.h"
#include "support/SerialDevice.h"

#include "core/Crc16.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <modbus/modbus.h>

#include <cerrno>
#include <memory>
#include <span>

using namespace envpanel;

namespace {

struct ModbusFree
{
    void operator()(modbus_t *context) const
    {
        modbus_close(context);
        modbus_free(context);
    }
};
using ModbusMaster = std::unique_ptr<modbus_t, ModbusFree>;

ModbusMaster connectMaster(const QString &path, int slave = 1, int timeoutMs = 200,
                           int baud = 9600)
{
    ModbusMaster master(modbus_new_rtu(path.toLocal8Bit().constData(), baud, 'N', 8, 1));
    if (!master)
        return master;
    modbus_set_slave(master.get(), slave);
    modbus_set_response_timeout(master.get(), 0, uint32_t(timeoutMs) * 1000);
    if (modbus_connect(master.get()) != 0)
        master.reset();
    return master;
}

bool checksumHolds(const QByteArray &frame)
{
    return envpanel::checksumHolds(
            std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), size_t(frame.size())));
}

// Eight bytes of a request with their checksum, low byte first.
QByteArray request(const QByteArray &body)
{
    const std::uint16_t crc = envpanel::crc16Modbus(
            std::span(reinterpret_cast<const std::uint8_t *>(body.constData()), size_t(body.size())));
    return body + char(crc & 0xFF) + char(crc >> 8);
}

const QStringList fixedValues{QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")};
const QByteArray readFour = QByteArray::fromHex("010300000004" "4409");

} // namespace

class TestBoardSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void fixedValuesAreRead();
    void registerWindow_data();
    void registerWindow();
    void valuesDriftWithinRoomRanges();
    void seedRepeatsValues();
    void coilWriteIsEchoed();
    void unknownFunctionIsRefused();
    void otherAddressTimesOut();
    void ignoredFrames_data();
    void ignoredFrames();
    void strayByteAfterRequestIsDropped();
    void requestInPiecesIsAssembled();
    void matchesLibmodbusSlave_data();
    void matchesLibmodbusSlave();

    void addressReadAnswersAt250();
    void addressChangeMovesBoard();
    void addressChangeOutOfRangeIsRefused_data();
    void addressChangeOutOfRangeIsRefused();
    void deviceInformation();

    void faults_data();
    void faults();
    void faultEveryKth();
    void delayedReply();
    void noiseBeforeReply();
    void floodThenNormalAnswers();
    void exitAfterClosesDevice();

    void comLinkNamesDevice();
    void lineModelTakesWireTime_data();
    void lineModelTakesWireTime();

    void helpListsEveryOption();
    void badArgumentsAreRejected_data();
    void badArgumentsAreRejected();
};

void TestBoardSim::initTestCase()
{
    QVERIFY2(QFileInfo(BoardSimProcess::executable()).isExecutable(),
             "ENVPANEL_BOARD_SIM must name the simulated board");
}

void TestBoardSim::fixedValuesAreRead()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    uint16_t registers[10] = {};
    QCOMPARE(modbus_read_registers(master.get(), 0, 10, registers), 10);
    const uint16_t expected[10] = {0x0929, 0x11D7, 0x0064, 0x01C2, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(registers[i], expected[i]);
}

void TestBoardSim::registerWindow_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("all ten") << 0 << 10 << true;
    QTest::newRow("last one") << 9 << 1 << true;
    QTest::newRow("middle") << 2 << 3 << true;
    QTest::newRow("eleven") << 0 << 11 << false;
    QTest::newRow("past the end") << 5 << 6 << false;
    QTest::newRow("start at 10") << 10 << 1 << false;
}

void TestBoardSim::registerWindow()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(bool, accepted);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    uint16_t registers[16] = {};
    errno = 0;
    const int result = modbus_read_registers(master.get(), start, count, registers);
    if (accepted) {
        QCOMPARE(result, count);
    } else {
        QCOMPARE(result, -1);
        QCOMPARE(errno, EMBXILADD);
    }
}

void TestBoardSim::valuesDriftWithinRoomRanges()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--seed"), QStringLiteral("7")}), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    struct Range { int low; int high; int largestStep; };
    // Hundredths of a degree and of %RH, lux, ppm.
    const Range ranges[4] = {{1800, 3000, 50}, {3000, 7000, 200}, {0, 2000, 100}, {400, 1500, 50}};
    int previous[4] = {};
    bool changed = false;
    for (int round = 0; round < 40; ++round) {
        uint16_t registers[4] = {};
        QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
        for (int i = 0; i < 4; ++i) {
            const int value = i == 0 ? int(int16_t(registers[i])) : int(registers[i]);
            QVERIFY2(value >= ranges[i].low && value <= ranges[i].high,
                     qPrintable(QStringLiteral("register %1 = %2").arg(i).arg(value)));
            if (round > 0) {
                QVERIFY(qAbs(value - previous[i]) <= ranges[i].largestStep);
                changed = changed || value != previous[i];
            }
            previous[i] = value;
        }
    }
    QVERIFY(changed);
}

void TestBoardSim::seedRepeatsValues()
{
    const QStringList arguments{QStringLiteral("--seed"), QStringLiteral("42")};
    uint16_t first[2][4] = {};
    for (auto &readings : first) {
        BoardSimProcess sim;
        QVERIFY2(sim.start(arguments), qPrintable(sim.errorString()));
        auto master = connectMaster(sim.devicePath());
        QVERIFY(master);
        QCOMPARE(modbus_read_registers(master.get(), 0, 4, readings), 4);
    }
    for (int i = 0; i < 4; ++i)
        QCOMPARE(first[1][i], first[0][i]);
}

void TestBoardSim::coilWriteIsEchoed()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    QCOMPARE(modbus_write_bit(master.get(), 0x10, TRUE), 1);
    QCOMPARE(modbus_write_bit(master.get(), 0x10, FALSE), 1);
}

void TestBoardSim::unknownFunctionIsRefused()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    uint16_t registers[4] = {};
    errno = 0;
    QCOMPARE(modbus_read_input_registers(master.get(), 0, 4, registers), -1);
    QCOMPARE(errno, EMBXILFUN);
}

void TestBoardSim::otherAddressTimesOut()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath(), 2);
    QVERIFY(master);
    uint16_t registers[4] = {};
    errno = 0;
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), -1);
    QCOMPARE(errno, ETIMEDOUT);
}

void TestBoardSim::ignoredFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("other address") << request(QByteArray::fromHex("020300000004"));
    QTest::newRow("broadcast read") << request(QByteArray::fromHex("000300000004"));
    QTest::newRow("broadcast address change") << request(QByteArray::fromHex("00060B000005"));
    QTest::newRow("bad checksum") << QByteArray::fromHex("010300000004440A");
    QTest::newRow("seven bytes") << readFour.left(7);
}

void TestBoardSim::ignoredFrames()
{
    QFETCH(QByteArray, frame);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    QCOMPARE(device.exchange(frame, 1, 200), QByteArray());
    // Still there, at its own address, after the silence.
    const QByteArray reply = device.exchange(readFour, 13, 2000);
    QCOMPARE(reply.left(3), QByteArray::fromHex("010308"));
    QVERIFY(checksumHolds(reply));
}

void TestBoardSim::strayByteAfterRequestIsDropped()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray first = device.exchange(readFour + '\0', 13, 2000);
    QCOMPARE(first.size(), 13);
    QVERIFY(checksumHolds(first));
    QCOMPARE(device.exchange(readFour, 13, 2000), first);
}

void TestBoardSim::requestInPiecesIsAssembled()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    QVERIFY(device.write(readFour.left(3)));
    const QByteArray reply = device.exchange(readFour.mid(3), 13, 2000);
    QCOMPARE(reply.size(), 13);
    QCOMPARE(reply.mid(3, 8), QByteArray::fromHex("092911D7006401C2"));
}

void TestBoardSim::matchesLibmodbusSlave_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("four registers") << readFour;
    QTest::newRow("ten registers") << request(QByteArray::fromHex("01030000000A"));
    QTest::newRow("register 9") << request(QByteArray::fromHex("010300090001"));
    QTest::newRow("eleven registers") << request(QByteArray::fromHex("01030000000B"));
    QTest::newRow("coil on") << request(QByteArray::fromHex("01050003FF00"));
    QTest::newRow("coil off") << request(QByteArray::fromHex("010500030000"));
}

void TestBoardSim::matchesLibmodbusSlave()
{
    // For the standard functions the board answers byte for byte as a libmodbus
    // slave with ten registers holding the same values.
    QFETCH(QByteArray, frame);
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    LibmodbusSlave peer(1, 10);
    peer.setHoldingRegisters(0, {0x0929, 0x11D7, 0x0064, 0x01C2});
    QVERIFY2(peer.start(bridge.peerPath()), qPrintable(peer.errorString()));
    SerialDevice peerDevice;
    QVERIFY(peerDevice.open(bridge.devicePath()));
    const QByteArray expected = peerDevice.exchange(frame, 64, 300);
    QVERIFY(!expected.isEmpty());

    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    QCOMPARE(device.exchange(frame, int(expected.size()), 2000), expected);
}

void TestBoardSim::addressReadAnswersAt250()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--address"), QStringLiteral("7")}),
             qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    QCOMPARE(device.exchange(QByteArray::fromHex("FA0300000001" "9181"), 7, 2000),
             QByteArray::fromHex("07030200077186"));
}

void TestBoardSim::addressChangeMovesBoard()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(QByteArray::fromHex("01060B000002" "0A2F"), 6, 2000);
    QCOMPARE(reply.size(), 6);
    QCOMPARE(reply.left(4), QByteArray::fromHex("01060B02"));
    QVERIFY(checksumHolds(reply));
    // Nothing more than the six bytes.
    QCOMPARE(device.read(1, 100), QByteArray());

    const QByteArray addressReply = device.exchange(QByteArray::fromHex("FA03000000019181"), 7, 2000);
    QCOMPARE(addressReply.left(5), QByteArray::fromHex("0203020002"));
    QVERIFY(checksumHolds(addressReply));
    device.close();

    uint16_t registers[4] = {};
    auto atNew = connectMaster(sim.devicePath(), 2);
    QVERIFY(atNew);
    QCOMPARE(modbus_read_registers(atNew.get(), 0, 4, registers), 4);
    QCOMPARE(registers[0], uint16_t(0x0929));
    modbus_set_slave(atNew.get(), 1);
    errno = 0;
    QCOMPARE(modbus_read_registers(atNew.get(), 0, 4, registers), -1);
    QCOMPARE(errno, ETIMEDOUT);
}

void TestBoardSim::addressChangeOutOfRangeIsRefused_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("to 0") << request(QByteArray::fromHex("01060B000000"));
    QTest::newRow("to 251") << request(QByteArray::fromHex("01060B0000FB"));
    QTest::newRow("high byte set") << request(QByteArray::fromHex("01060B000102"));
}

void TestBoardSim::addressChangeOutOfRangeIsRefused()
{
    QFETCH(QByteArray, frame);
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(frame, 5, 2000);
    QVERIFY(!reply.startsWith(QByteArray::fromHex("01060B")));
    QCOMPARE(device.exchange(QByteArray::fromHex("FA03000000019181"), 7, 2000),
             QByteArray::fromHex("01030200017984"));
}

void TestBoardSim::deviceInformation()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(request(QByteArray::fromHex("012600000005")), 16, 2000);
    QCOMPARE(reply.size(), 16);
    QCOMPARE(reply.left(3), QByteArray::fromHex("01260B"));
    for (const char c : reply.mid(3, 11))
        QVERIFY2(c >= 0x20 && c < 0x7F, "the model text is printable ASCII");
    QVERIFY(checksumHolds(reply));
    QCOMPARE(device.read(1, 100), QByteArray());
}

void TestBoardSim::faults_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("expectedErrno"); // 0: any error will do
    QTest::newRow("bad checksum") << QStringList{"--bad-crc"} << int(EMBBADCRC);
    QTest::newRow("silent") << QStringList{"--silent"} << int(ETIMEDOUT);
    QTest::newRow("exception 4") << QStringList{"--exception", "4"} << int(EMBXSFAIL);
    QTest::newRow("truncated") << QStringList{"--truncate", "5"} << 0;
    QTest::newRow("wrong address") << QStringList{"--wrong-address"} << 0;
}

void TestBoardSim::faults()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, expectedErrno);
    BoardSimProcess sim;
    QVERIFY2(sim.start(arguments), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    uint16_t registers[4] = {};
    errno = 0;
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), -1);
    if (expectedErrno != 0)
        QCOMPARE(errno, expectedErrno);
}

void TestBoardSim::faultEveryKth()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start({"--silent", "--fault-every", "2"}), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    uint16_t registers[4] = {};
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
    errno = 0;
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), -1);
    QCOMPARE(errno, ETIMEDOUT);
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
}

void TestBoardSim::delayedReply()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start({"--delay", "300"}), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath(), 1, 2000);
    QVERIFY(master);
    uint16_t registers[4] = {};
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
    QVERIFY(elapsed.elapsed() >= 300);
}

void TestBoardSim::noiseBeforeReply()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + QStringList{"--noise", "5"}), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(readFour, 18, 2000);
    QCOMPARE(reply.size(), 18);
    QCOMPARE(reply.mid(5, 11), QByteArray::fromHex("010308092911D7006401C2"));
    QVERIFY(checksumHolds(reply.mid(5)));
}

void TestBoardSim::floodThenNormalAnswers()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + QStringList{"--flood", "20000"}), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray flooded = device.exchange(readFour, 20000 + 13, 10000);
    QCOMPARE(flooded.size(), 20000 + 13);
    const QByteArray reply = device.exchange(readFour, 13, 2000);
    QCOMPARE(reply, flooded.right(13));
    QCOMPARE(reply.mid(3, 8), QByteArray::fromHex("092911D7006401C2"));
}

void TestBoardSim::exitAfterClosesDevice()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start({"--exit-after", "1"}), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(readFour, 13, 2000);
    QCOMPARE(reply.size(), 13);
    QVERIFY(checksumHolds(reply));
    QVERIFY(device.waitForHangUp(3000));
    QVERIFY(sim.waitForExit(3000));
    QCOMPARE(sim.exitCode(), 0);
}

void TestBoardSim::comLinkNamesDevice()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString linkPath = folder.filePath(QStringLiteral("com3"));
    // A link left behind by an earlier run is replaced.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), linkPath));
    {
        BoardSimProcess sim;
        sim.setComLink(folder.path(), 3);
        QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
        QCOMPARE(sim.linkPath(), linkPath);
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.devicePath());
        auto master = connectMaster(linkPath);
        QVERIFY(master);
        uint16_t registers[4] = {};
        QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
        QCOMPARE(registers[3], uint16_t(0x01C2));
    }
    QVERIFY(!QFileInfo(linkPath).isSymLink());
}

void TestBoardSim::lineModelTakesWireTime_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("masterBaud");
    QTest::addColumn<int>("minimumMs");
    // 8 request bytes, 3.5 characters of silence, 13 reply bytes, 10 bits each.
    QTest::newRow("--baud 9600") << QStringList{"--baud", "9600"} << 9600 << 25;
    QTest::newRow("rate the master set") << QStringList{} << 1200 << 204;
    QTest::newRow("--baud overrides") << QStringList{"--baud", "1200"} << 9600 << 204;
}

void TestBoardSim::lineModelTakesWireTime()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, masterBaud);
    QFETCH(int, minimumMs);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + arguments + QStringList{"--line-model"}),
             qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath(), 1, 3000, masterBaud);
    QVERIFY(master);
    uint16_t registers[4] = {};
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
    const qint64 took = elapsed.elapsed();
    QVERIFY2(took >= minimumMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(registers[0], uint16_t(0x0929));
    QCOMPARE(registers[3], uint16_t(0x01C2));
}

void TestBoardSim::helpListsEveryOption()
{
    QProcess process;
    process.start(BoardSimProcess::executable(), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QStringList options{"--address", "--link", "--seed", "--fixed", "--line-model", "--baud",
                              "--verbose", "--fault-every", "--delay", "--silent", "--bad-crc",
                              "--truncate", "--exception", "--noise", "--wrong-address",
                              "--flood", "--exit-after", "--help"};
    for (const QString &option : options)
        QVERIFY2(help.contains(QStringLiteral("  ") + option + QLatin1Char(' ')), qPrintable(option));
}

void TestBoardSim::badArgumentsAreRejected_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("address 0") << QStringList{"--address", "0"};
    QTest::newRow("address 251") << QStringList{"--address", "251"};
    QTest::newRow("address missing") << QStringList{"--address"};
    QTest::newRow("three fixed values") << QStringList{"--fixed", "0929,11D7,0064"};
    QTest::newRow("fixed not hex") << QStringList{"--fixed", "0929,11D7,0064,01G2"};
    QTest::newRow("fixed too wide") << QStringList{"--fixed", "10929,11D7,0064,01C2"};
}

void TestBoardSim::badArgumentsAreRejected()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(BoardSimProcess::executable(), arguments);
    QVERIFY(process.waitForFinished(5000));
    QVERIFY(process.exitCode() != 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestBoardSim)
#include "tst_boardsim.moc"
