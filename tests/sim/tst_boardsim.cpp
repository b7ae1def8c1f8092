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

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>

using namespace envpanel;

namespace {

// Deleter for the libmodbus context. The order matters: modbus_close() still needs the context
// that modbus_free() gives back, and freeing alone would leave the serial device open. unique_ptr
// skips the deleter for a null pointer.
struct ModbusFree
{
    void operator()(modbus_t *context) const
    {
        modbus_close(context);
        modbus_free(context);
    }
};
using ModbusMaster = std::unique_ptr<modbus_t, ModbusFree>;

// Opens the device as an RTU master with eight data bits, no parity and one stop bit. Both a
// context that can't be made and a connection that fails come back as null, so callers test the
// result before use. The slave number is set on the context and can be changed later without
// reconnecting, as addressChangeMovesBoard() does.
ModbusMaster connectMaster(const QString &path, int slave = 1, int timeoutMs = 200,
                           int baud = 9600)
{
    ModbusMaster master(modbus_new_rtu(path.toLocal8Bit().constData(), baud, 'N', 8, 1));
    if (!master)
        return master;
    modbus_set_slave(master.get(), slave);
    modbus_set_response_timeout(master.get(), 0, uint32_t(timeoutMs) * 1000);
    // A context without a connection is dropped here, so a non-null result means the device is
    // open.
    if (modbus_connect(master.get()) != 0)
        master.reset();
    return master;
}

// Lets the tests pass a QByteArray to the core function, which takes a span of unsigned bytes. It
// says nothing about the length, so the tests compare that separately.
bool checksumHolds(const QByteArray &frame)
{
    // The qualified name is needed: inside this function the plain name finds the wrapper itself,
    // which hides the one in envpanel.
    return envpanel::checksumHolds(
            std::span(reinterpret_cast<const std::uint8_t *>(frame.constData()), size_t(frame.size())));
}

// Eight bytes of a request with their checksum, low byte first.
QByteArray request(const QByteArray &body)
{
    const std::uint16_t crc = envpanel::crc16Modbus(
            std::span(reinterpret_cast<const std::uint8_t *>(body.constData()), size_t(body.size())));
    // For the body 010300000004 the checksum is 0x0944, so 44 is appended first and then 09, which
    // gives the same bytes as readFour.
    return body + char(crc & 0xFF) + char(crc >> 8);
}

// Four hexadecimal words for registers 0 to 3. In the units of valuesDriftWithinRoomRanges() they
// are 23.45 degrees (0x0929 = 2345), 45.67 %RH (0x11D7 = 4567), 100 lux and 450 ppm. With them a
// reply can be compared byte for byte.
const QStringList fixedValues{QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")};
// Reads registers 0 to 3 at address 1. A good reply has 13 bytes: address, function, byte count 8,
// eight data bytes and two of checksum. The 13 in the tests below comes from this.
const QByteArray readFour = QByteArray::fromHex("010300000004" "4409");

} // namespace

// Tests that talk to the board start a process of their own, so a changed address or a used-up
// fault doesn't reach the next test. The device path is asked for after start() has succeeded. The
// master or device is declared after the process and therefore closed before it. Functions ending
// in _data supply the rows with which Qt Test repeats the function of the same name.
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
    void changingValuesNeverRepeat();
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
    void productionLine();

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
    void fifoDeliversInChunks_data();
    void fifoDeliversInChunks();

    void helpListsEveryOption();
    void badArgumentsAreRejected_data();
    void badArgumentsAreRejected();
};

// Qt Test runs this first and skips the test functions if it fails, so a missing executable is
// reported once instead of by every test.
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
    // Registers 4 to 9 exist and read as zero; only the first four carry values.
    const uint16_t expected[10] = {0x0929, 0x11D7, 0x0064, 0x01C2, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(registers[i], expected[i]);
}

// The board has registers 0 to 9, so a read is accepted while start + count is at most 10. The row
// "past the end" starts inside, but 5 + 6 = 11 reaches one register too far.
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
    // Larger than the longest read in the rows, eleven registers, so the buffer is big enough even
    // if the board answers a read it should refuse.
    uint16_t registers[16] = {};
    // A successful call need not reset errno. Clearing it first keeps a code from an earlier call
    // from passing the comparison below.
    errno = 0;
    const int result = modbus_read_registers(master.get(), start, count, registers);
    if (accepted) {
        QCOMPARE(result, count);
    } else {
        QCOMPARE(result, -1);
        // libmodbus turns the board's exception 2, illegal data address, into this errno. A
        // timeout would also return -1, so the code is what shows that the board really answered.
        QCOMPARE(errno, EMBXILADD);
    }
}

// Reads the four values 40 times and checks two things for each: that it lies in its range, and
// that it has moved no further than the largest step since the read before. A temperature of 2300,
// for example, may be followed by 2250 to 2350, half a degree either way.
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
    // Set once a value differs from the read before. Without it a board with frozen values would
    // pass both the range and the step check.
    bool changed = false;
    for (int round = 0; round < 40; ++round) {
        uint16_t registers[4] = {};
        QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
        for (int i = 0; i < 4; ++i) {
            // Register 0, the temperature, is a signed 16-bit number; the other three are
            // unsigned. Without the cast a value just below zero would be reported as one near
            // 65535.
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

// Runs two processes one after the other with the same seed and compares their first reads. The
// process of the first round is gone before the second one starts, so equal values can come from
// the seed alone.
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

void TestBoardSim::changingValuesNeverRepeat()
{
    // A master that skips unchanged values must find every value new, even
    // when other masters read in between: no value comes again in 100 reads.
    BoardSimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--changing")}),
             qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    const int ranges[4][2] = {{1800, 3000}, {3000, 7000}, {0, 2000}, {400, 1500}};
    // One list per register: the same number may turn up in two different registers, but not twice
    // in one.
    QList<uint16_t> seen[4];
    for (int round = 0; round < 100; ++round) {
        uint16_t registers[4] = {};
        QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
        for (int i = 0; i < 4; ++i) {
            const int value = i == 0 ? int(int16_t(registers[i])) : int(registers[i]);
            QVERIFY(value >= ranges[i][0] && value <= ranges[i][1]);
            QVERIFY2(!seen[i].contains(registers[i]),
                     qPrintable(QStringLiteral("register %1 repeats %2 at read %3").arg(i).arg(value).arg(round)));
            seen[i] << registers[i];
        }
    }
}

// Writes coil 0x10 on and then off. libmodbus returns 1, the number of coils written, once it has
// accepted the reply as a confirmation. The exact bytes of such replies are compared in
// matchesLibmodbusSlave().
void TestBoardSim::coilWriteIsEchoed()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath());
    QVERIFY(master);
    QCOMPARE(modbus_write_bit(master.get(), 0x10, TRUE), 1);
    QCOMPARE(modbus_write_bit(master.get(), 0x10, FALSE), 1);
}

// Reading input registers is function 4, which the board doesn't have. It must answer with
// exception 1, illegal function, and not keep silent; EMBXILFUN tells the two apart.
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

// The master asks for slave 2 while the board is at its default address 1. On a shared line a
// board must not answer for another, so not even an exception may come back.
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

// Frames that must get no answer at all. In "bad checksum" the last byte is 0A instead of 09;
// "seven bytes" lacks that last byte. The broadcast address change would move the board to 5 if it
// were obeyed.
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
    // Asks for a single byte, so anything the board sends within 200 ms makes the test fail.
    QCOMPARE(device.exchange(frame, 1, 200), QByteArray());
    // Still there, at its own address, after the silence.
    const QByteArray reply = device.exchange(readFour, 13, 2000);
    // Address 1, function 3, eight data bytes. For the row "seven bytes" this also shows that the
    // unfinished frame was thrown away: joined to it, the new request would not have been
    // recognised.
    QCOMPARE(reply.left(3), QByteArray::fromHex("010308"));
    QVERIFY(checksumHolds(reply));
}

void TestBoardSim::strayByteAfterRequestIsDropped()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    // Nine bytes go out: a complete request and a zero behind it.
    const QByteArray first = device.exchange(readFour + '\0', 13, 2000);
    QCOMPARE(first.size(), 13);
    QVERIFY(checksumHolds(first));
    // If the zero were kept, it would stand in front of this request and spoil it. The replies can
    // be compared whole because the values are fixed.
    QCOMPARE(device.exchange(readFour, 13, 2000), first);
}

// A serial line may hand over a request in several reads. Three bytes go out first, then the other
// five, and the board must wait for the rest instead of judging the first piece alone.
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

// Both accepted and refused requests are listed: for eleven registers the exception reply has to
// match as well.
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
    // Address 1 and ten registers, like the board. The four set below match fixedValues and the
    // other six stay zero, as fixedValuesAreRead() expects of the board.
    LibmodbusSlave peer(1, 10);
    peer.setHoldingRegisters(0, {0x0929, 0x11D7, 0x0064, 0x01C2});
    QVERIFY2(peer.start(bridge.peerPath()), qPrintable(peer.errorString()));
    SerialDevice peerDevice;
    QVERIFY(peerDevice.open(bridge.devicePath()));
    // The length of the answer isn't known yet. 64 is more than the longest one, 25 bytes for ten
    // registers, so whatever arrives within 300 ms is collected.
    const QByteArray expected = peerDevice.exchange(frame, 64, 300);
    // An empty answer from the peer would let a silent board pass the comparison at the end.
    QVERIFY(!expected.isEmpty());

    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    // The peer's answer now gives the length to wait for, so this exchange needn't run into its
    // time limit.
    QCOMPARE(device.exchange(frame, int(expected.size()), 2000), expected);
}

// A read of one register at address 250 is answered by the board whatever its own address is. The
// reply comes from that address and carries it as the value too: 07 in the first byte and 0007 as
// data.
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

// Moves the board from 1 to 2 and follows it there. The confirmation has six bytes, shorter than
// the eight of a standard register write, so it is read with SerialDevice and not through
// libmodbus.
void TestBoardSim::addressChangeMovesBoard()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(QByteArray::fromHex("01060B000002" "0A2F"), 6, 2000);
    QCOMPARE(reply.size(), 6);
    // The confirmation still comes from the old address 1; its fourth byte is the new one.
    QCOMPARE(reply.left(4), QByteArray::fromHex("01060B02"));
    QVERIFY(checksumHolds(reply));
    // Nothing more than the six bytes.
    QCOMPARE(device.read(1, 100), QByteArray());

    const QByteArray addressReply = device.exchange(QByteArray::fromHex("FA03000000019181"), 7, 2000);
    QCOMPARE(addressReply.left(5), QByteArray::fromHex("0203020002"));
    QVERIFY(checksumHolds(addressReply));
    // Closed before libmodbus opens the same device, since two readers would take bytes from each
    // other.
    device.close();

    uint16_t registers[4] = {};
    auto atNew = connectMaster(sim.devicePath(), 2);
    QVERIFY(atNew);
    QCOMPARE(modbus_read_registers(atNew.get(), 0, 4, registers), 4);
    QCOMPARE(registers[0], uint16_t(0x0929));
    // The same connection now asks at the old address, where nobody may answer any more.
    modbus_set_slave(atNew.get(), 1);
    errno = 0;
    QCOMPARE(modbus_read_registers(atNew.get(), 0, 4, registers), -1);
    QCOMPARE(errno, ETIMEDOUT);
}

// 0 is the broadcast address and 0xFB is 251, just above the special address 250. In "high byte
// set" the value is 0x0102: its low byte alone would be a valid address 2, so the board has to
// look at both bytes.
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
    // An exception reply, five bytes long, and silence are both accepted here. What may not come
    // is the start of a confirmation.
    QVERIFY(!reply.startsWith(QByteArray::fromHex("01060B")));
    // The read at 250 shows that the board is still at address 1.
    QCOMPARE(device.exchange(QByteArray::fromHex("FA03000000019181"), 7, 2000),
             QByteArray::fromHex("01030200017984"));
}

// Function 0x26 is one of the board's own. Its reply has 16 bytes: address, function, length 0x0B,
// eleven characters of text and two bytes of checksum.
void TestBoardSim::deviceInformation()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    const QByteArray reply = device.exchange(request(QByteArray::fromHex("012600000005")), 16, 2000);
    QCOMPARE(reply.size(), 16);
    QCOMPARE(reply.left(3), QByteArray::fromHex("01260B"));
    // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
    // unsigned, they fail the upper one.
    for (const char c : reply.mid(3, 11))
        QVERIFY2(c >= 0x20 && c < 0x7F, "the model text is printable ASCII");
    QVERIFY(checksumHolds(reply));
    QCOMPARE(device.read(1, 100), QByteArray());
}

void TestBoardSim::productionLine()
{
    // Two boards from the box at address 1, one after another: each stays for its
    // confirmation at the new address and is taken off after the device
    // information; the next is plugged in a second later.
    BoardSimProcess sim;
    QVERIFY2(sim.start({"--production-line", "2", "--plug-delay", "1000"}), qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    // The address the board on the line answers the read at 250 with; 0: nobody.
    const auto onLine = [&device] {
        const QByteArray reply = device.exchange(QByteArray::fromHex("FA03000000019181"), 7, 100);
        // The address is the low byte of the register, the fifth byte of the reply. A short,
        // damaged or absent reply counts as nobody.
        return reply.size() == 7 && checksumHolds(reply) ? int(quint8(reply.at(4))) : 0;
    };
    for (const int address : {11, 12}) {
        // Polls until a board from the box answers at address 1. The limit of five seconds leaves
        // ample room for the plug delay of one second.
        QTRY_COMPARE_WITH_TIMEOUT(onLine(), 1, 5000);
        const QByteArray change = device.exchange(request(QByteArray::fromHex("01060B0000") + char(address)), 6, 2000);
        QCOMPARE(change.left(4), QByteArray::fromHex("01060B") + char(address));
        // Has to come before the device information is read, because that read is what takes the
        // board off the line.
        QCOMPARE(onLine(), address);
        const QByteArray info = device.exchange(request(char(address) + QByteArray::fromHex("2600000005")), 16, 2000);
        QCOMPARE(info.size(), 16);
        // One silent poll takes about 100 ms, well within the plug delay of 1000 ms, so the next
        // board can't be there yet.
        QCOMPARE(onLine(), 0);
    }
    // There is no third board.
    QElapsedTimer since;
    // 2500 ms is longer than the plug delay, so a third board would show up during this loop.
    since.start();
    while (since.elapsed() < 2500)
        QCOMPARE(onLine(), 0);
}

// A row names an errno where the fault leads to one definite error: exception 4, for example,
// becomes EMBXSFAIL. For a cut-off reply or a wrong address it is enough that the read fails.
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

// With --fault-every 2 the second request meets the fault and the others don't: answer, silence,
// answer. The third read also shows that the board recovers after a fault.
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
    // Started after the connection is up and right before the read, so the time for starting the
    // process doesn't count towards the 300 ms.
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
    // 5 bytes of noise and the 13 of the reply. What the noise consists of isn't checked; the
    // reply has to begin at offset 5 and be undamaged.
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
    // The flood of 20000 bytes comes first and the proper reply last, which is why the final 13
    // bytes are compared below.
    const QByteArray flooded = device.exchange(readFour, 20000 + 13, 10000);
    QCOMPARE(flooded.size(), 20000 + 13);
    const QByteArray reply = device.exchange(readFour, 13, 2000);
    // A second flood would put its own bytes in these 13 places, so equality shows that the flood
    // comes once.
    QCOMPARE(reply, flooded.right(13));
    QCOMPARE(reply.mid(3, 8), QByteArray::fromHex("092911D7006401C2"));
}

// The single reply must arrive whole before the board closes its side. After that the master's end
// sees a hang-up and the process ends by itself with code 0.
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
        // The inner block ends the process before the link is checked again below.
        BoardSimProcess sim;
        sim.setComLink(folder.path(), 3);
        QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
        QCOMPARE(sim.linkPath(), linkPath);
        // The link must point at the device of this run and no longer at /dev/null.
        QCOMPARE(QFileInfo(linkPath).symLinkTarget(), sim.devicePath());
        auto master = connectMaster(linkPath);
        QVERIFY(master);
        uint16_t registers[4] = {};
        QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
        QCOMPARE(registers[3], uint16_t(0x01C2));
    }
    // Asks for the link itself: exists() follows links and would be false for one left dangling as
    // well.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
}

// At 9600 baud a character takes 1.0417 ms, and 8 + 3.5 + 13 = 24.5 characters make 25.52 ms. At
// 38400 baud the 21 characters take 5.47 ms and the fixed silence adds 1.75 ms. Without --baud the
// board goes by the rate the master has set on the device; with it, that rate doesn't count.
void TestBoardSim::lineModelTakesWireTime_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("masterBaud");
    QTest::addColumn<double>("minimumMs");
    // 8 request bytes, the silence, 13 reply bytes, 10 bits each. The silence is
    // 3.5 characters up to 19200 baud and 1.75 ms above.
    QTest::newRow("--baud 9600") << QStringList{"--baud", "9600"} << 9600 << 25.52;
    QTest::newRow("rate the master set") << QStringList{} << 1200 << 204.1;
    QTest::newRow("--baud overrides") << QStringList{"--baud", "1200"} << 9600 << 204.1;
    QTest::newRow("19200: 3.5 characters") << QStringList{} << 19200 << 12.76;
    QTest::newRow("38400: 1.75 ms") << QStringList{} << 38400 << 7.22;
}

void TestBoardSim::lineModelTakesWireTime()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, masterBaud);
    QFETCH(double, minimumMs);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + arguments + QStringList{"--line-model"}),
             qPrintable(sim.errorString()));
    auto master = connectMaster(sim.devicePath(), 1, 3000, masterBaud);
    QVERIFY(master);
    uint16_t registers[4] = {};
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(modbus_read_registers(master.get(), 0, 4, registers), 4);
    const double took = double(elapsed.nsecsElapsed()) / 1e6;
    // Only a lower bound is checked, since a busy machine can add time but not take any away.
    // Nanoseconds are used because the limits have fractions of a millisecond.
    QVERIFY2(took >= minimumMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(registers[0], uint16_t(0x0929));
    QCOMPARE(registers[3], uint16_t(0x01C2));
}

void TestBoardSim::fifoDeliversInChunks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("chunk");
    QTest::newRow("default FIFO of 16") << QStringList{} << 16;
    QTest::newRow("--fifo 4") << QStringList{"--fifo", "4"} << 4;
    QTest::newRow("--fifo 1: byte by byte") << QStringList{"--fifo", "1"} << 1;
}

// The simulated FIFO passes bytes on in groups, so a byte becomes visible when the last one of its
// group has crossed the line. The test notes the arrival of the reply bytes and compares it with
// that moment. For groups smaller than the reply it also checks that the first byte comes before
// the whole reply could have crossed.
void TestBoardSim::fifoDeliversInChunks()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, chunk);
    // At 1200 baud a character takes 8.33 ms, long enough to tell the chunks apart.
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + arguments + QStringList{"--line-model", "--baud", "1200"}),
             qPrintable(sim.errorString()));
    SerialDevice device;
    QVERIFY(device.open(sim.devicePath()));
    constexpr double characterMs = 10 * 1000.0 / 1200;
    constexpr int replyLength = 13;
    QElapsedTimer elapsed;
    QVERIFY(device.write(readFour));
    elapsed.start();
    // When each reply byte arrived.
    QList<double> arrivals;
    while (arrivals.size() < replyLength && !elapsed.hasExpired(2000)) {
        const QByteArray bytes = device.read(1, 2000);
        const double at = double(elapsed.nsecsElapsed()) / 1e6;
        // One read may return several bytes; they arrived together and get the same time.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            arrivals << at;
    }
    QCOMPARE(arrivals.size(), replyLength);
    for (int k = 0; k < replyLength; ++k) {
        // Byte k comes with the last byte of its chunk, once that has crossed the line.
        const int lastOfChunk = std::min((k / chunk + 1) * chunk, replyLength) - 1;
        // Request, silence and the characters up to the end of the chunk. With chunks of 4, byte 5
        // belongs to bytes 4 to 7, so lastOfChunk is 7 and it is due after 19.5 characters, 162.5
        // ms. With chunks of 16 the reply ends first: lastOfChunk is 12 for all bytes, due at
        // 204.2 ms.
        const double due = (8 + 3.5 + lastOfChunk + 1) * characterMs;
        // The clock starts after write() has returned and so runs slightly behind the request;
        // half a millisecond allows for that.
        QVERIFY2(arrivals[k] >= due - 0.5,
                 qPrintable(QStringLiteral("byte %1 at %2 ms, due %3 ms").arg(k).arg(arrivals[k]).arg(due)));
    }
    // A chunk smaller than the reply is not held back until the whole reply is in.
    if (chunk < replyLength)
        QVERIFY2(arrivals[0] < (8 + 3.5 + replyLength) * characterMs,
                 qPrintable(QStringLiteral("first byte at %1 ms").arg(arrivals[0])));
}

void TestBoardSim::helpListsEveryOption()
{
    QProcess process;
    process.start(BoardSimProcess::executable(), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Kept by hand: a new option has to be added here to be checked.
    const QStringList options{"--address", "--link", "--seed", "--fixed", "--changing", "--line-model", "--fifo", "--baud",
                              "--verbose", "--fault-every", "--delay", "--silent", "--bad-crc",
                              "--truncate", "--exception", "--noise", "--wrong-address",
                              "--flood", "--exit-after", "--production-line", "--plug-delay", "--help"};
    // Two spaces before and one after the name match an entry in the option list, not a longer
    // option with the same beginning.
    for (const QString &option : options)
        QVERIFY2(help.contains(QStringLiteral("  ") + option + QLatin1Char(' ')), qPrintable(option));
}

// Values just outside the limits, a missing value and malformed lists: three words instead of
// four, a G among the hex digits, and 10929, which doesn't fit into 16 bits. The last row combines
// two options that contradict each other.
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
    QTest::newRow("FIFO of 0") << QStringList{"--fifo", "0"};
    QTest::newRow("changing and fixed") << QStringList{"--changing", "--fixed", "0929,11D7,0064,01C2"};
}

void TestBoardSim::badArgumentsAreRejected()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(BoardSimProcess::executable(), arguments);
    // If the board accepted the arguments it would keep running, and this wait would fail after
    // five seconds.
    QVERIFY(process.waitForFinished(5000));
    QVERIFY(process.exitCode() != 0);
    // Whatever is said about the mistake must not go to standard output.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestBoardSim)
#include "tst_boardsim.moc"
