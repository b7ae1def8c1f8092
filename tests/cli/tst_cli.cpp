// envpanel-cli as a script runs it: against the simulated board and its faults,
// a libmodbus slave, several boards on one line, and signals. Each command is
// judged by what it prints, its exit status and the requests it put on the line.
#include "support/BoardSimProcess.h"
#include "support/CliRun.h"
#include "support/LibmodbusSlave.h"
#include "support/MissingPeer.h"
#include "support/PseudoTerminal.h"
#include "support/PtyBridge.h"
#include "support/PtyBus.h"
#include "support/PymodbusServer.h"
#include "support/PymodbusSlave.h"
#include "support/SerialDevice.h"
#include "support/Ser2NetProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

using namespace envpanel;

namespace {

// Local time with milliseconds and offset.
const QString timePattern = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
const QString csvHeader = QStringLiteral("time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm\n");
// 0929 11D7 0064 01C2: 23.45 °C, 45.67 %RH, 100 lx, 450 ppm.
const QStringList fixedValues{"--fixed", "0929,11D7,0064,01C2"};
const QString csvRow = timePattern + ",1,23\\.45,45\\.67,100,450\n";

// The station byte of each request, "1 1 1".
QString addressesOf(const QList<QByteArray> &requests)
{
    QStringList addresses;
    for (const QByteArray &request : requests)
        addresses << QString::number(quint8(request.at(0)));
    return addresses.join(' ');
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString literal(const QString &text)
{
    return QRegularExpression::escape(text);
}

// The summary a read leaves on stderr, as a pattern; PORT stands for the device
// the test made. counts: what became of the requests, a pattern. A reply of four
// registers is 13 bytes: 13.5 ms on the wire at 9600 baud, ten bits a byte.
QString summaryOf(int address, const QString &counts, bool replies = true)
{
    QString line = "PORT address " + QString::number(address) + ": " + counts;
    if (replies)
        line += "; reply p50 \\d+\\.\\d ms, p99 \\d+\\.\\d ms, wire 13\\.5 ms";
    return line + "\n";
}

// The far end of a gateway, switched off and on again on its port: ser2net
// in front of the simulated board (RTU over TCP), or pymodbus's Modbus TCP
// server holding the same readings.
enum class GatewayKind { RtuOverTcp, ModbusTcp };

struct SwitchedGateway
{
    GatewayKind kind;
    BoardSimProcess sim;
    Ser2NetProcess ser2net;
    PymodbusServer pymodbus;

    bool peerInstalled() const
    {
        return kind == GatewayKind::RtuOverTcp ? Ser2NetProcess::available() : PymodbusServer::available();
    }
    // On at a free port, then again on the same one.
    bool start(QString *why)
    {
        if (kind == GatewayKind::ModbusTcp) {
            const bool started = pymodbus.start(pymodbus.port());
            *why = pymodbus.errorString();
            return started;
        }
        if (sim.devicePath().isEmpty() && !sim.start(fixedValues)) {
            *why = sim.errorString();
            return false;
        }
        const bool started = ser2net.start(sim.devicePath(), 9600, 10000, ser2net.port());
        *why = ser2net.errorString();
        return started;
    }
    void stop()
    {
        if (kind == GatewayKind::ModbusTcp)
            pymodbus.stop();
        else
            ser2net.stop();
    }
    QString address() const { return kind == GatewayKind::ModbusTcp ? pymodbus.address() : ser2net.address(); }
};

void verifyMatches(const QString &text, const QString &pattern, const char *what)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    QVERIFY2(expression.isValid(), qPrintable(expression.errorString()));
    QVERIFY2(expression.match(text).hasMatch(),
             qPrintable(QStringLiteral("%1 was:\n%2\nexpected:\n%3").arg(what, text, pattern)));
}

} // namespace

Q_DECLARE_METATYPE(GatewayKind)

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void setAddressThenInfo();
    void setAddressOntoABoard();
    void setAddressOnAStandardSlave_data();
    void setAddressOnAStandardSlave();
    void checkReportsTheLine_data();
    void checkReportsTheLine();
    void scanFindsThreeBoardsOnOneLine();
    void scanProgressOnATerminal();
    void scanAtEveryRate_data();
    void scanAtEveryRate();
    void readFromLibmodbusSlave();
    void promFileBesideEveryFormat_data();
    void promFileBesideEveryFormat();
    void sensorsNotFitted_data();
    void sensorsNotFitted();
    void throughAGateway_data();
    void throughAGateway();
    void gatewayThatIsNotThere();
    void gatewayThatGoesAway_data();
    void gatewayThatGoesAway();
    void watchAsksASilentAddressOnceARound();
    void stopSignalEndsReading_data();
    void stopSignalEndsReading();
    void stopSignalBeforeAnyReading();
    void stopSignalCutsAScanShort();
    void stopSignalEndsACheckWithItsReport();
    void comPortNamesAsTheWindowDoes();
    void comPortThatGoesAwayIsNamed();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void outputClosedByItsReader_data();
    void outputClosedByItsReader();
    void deadRunLeavesPortFree();
    void deviceThatGoesAway();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void staleReplyIsNoReading_data();
    void staleReplyIsNoReading();
    void withoutTheNetworkLibrary_data();
    void withoutTheNetworkLibrary();
    void serialReadLoadsNoNetwork();
};

void TestCli::initTestCase()
{
    QVERIFY2(!cliProgram().isEmpty(), "ENVPANEL_CLI is not set");
    QVERIFY2(!BoardSimProcess::executable().isEmpty(), "ENVPANEL_BOARD_SIM is not set");
}

void TestCli::commands_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The address of each request written, in order.
    QTest::addColumn<QString>("requests");
    // The first request, computed by hand; empty: not checked.
    QTest::addColumn<QString>("firstRequest");

    const QString readFour = "01 03 00 00 00 04 44 09";
    const QString json = "\\{\"time\":\"" + timePattern
            + "\",\"station\":1,\"temperature_c\":23\\.45,\"humidity_rh\":45\\.67,\"illuminance_lux\":100,\"co2_ppm\":450\\}\n";

    QTest::newRow("read json") << QStringList{} << QStringList{"read", "--format", "json"}
                               << 0 << json << summaryOf(1, literal("1 request, 1 reply (100.0 %)")) << "1" << readFour;
    QTest::newRow("read json, quiet") << QStringList{} << QStringList{"read", "--format", "json", "--quiet"}
                                      << 0 << json << "" << "1" << readFour;
    QTest::newRow("read csv twice") << QStringList{} << QStringList{"read", "--count", "2", "--interval", "0", "--format", "csv"}
                                    << 0 << csvHeader + csvRow + csvRow
                                    << summaryOf(1, literal("2 requests, 2 replies (100.0 %)")) << "1 1" << readFour;
    QTest::newRow("read text at 37")
            << QStringList{"--address", "37"} << QStringList{"read", "--address", "37"} << 0
            << timePattern + "  address 37  temperature 23\\.45 °C  humidity 45\\.67 %RH  illuminance 100 lx  CO2 450 ppm\n"
            << summaryOf(37, literal("1 request, 1 reply (100.0 %)")) << "37" << "25 03 00 00 00 04 42 ED";
    QTest::newRow("noise before the reply") << QStringList{"--noise", "5", "--seed", "3"} << QStringList{"read", "--format", "json"}
                                            << 0 << json
                                            << summaryOf(1, literal("1 request, 1 reply (100.0 %), 5 stray bytes"))
                                            << "1" << readFour;

    // Faults: each try is the same request; what the last one got is shown.
    QTest::newRow("silent") << QStringList{"--silent"} << QStringList{"read"} << 1 << ""
                            << "envpanel-cli: address 1: no reply after 3 tries\n"
                                   + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 silent, 2 retries"), false)
                            << "1 1 1" << readFour;
    QTest::newRow("silent, no retries") << QStringList{"--silent"} << QStringList{"--retries", "0", "read"} << 1 << ""
                                        << "envpanel-cli: address 1: no reply after 1 try\n"
                                           + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 silent"), false)
                                        << "1" << readFour;
    QTest::newRow("bad checksum") << QStringList{"--bad-crc"} << QStringList{"read"} << 1 << ""
                                  << "envpanel-cli: address 1: no valid reply after 3 tries "
                                     "\\(last received: 01 03 08 09 29 11 D7 00 64 01 C2 A4 0D\\)\n"
                                     + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 checksum, 2 retries"), false)
                                  << "1 1 1" << readFour;
    QTest::newRow("wrong address") << QStringList{"--wrong-address"} << QStringList{"read"} << 1 << ""
                                   << "envpanel-cli: address 1: no valid reply after 3 tries "
                                      "\\(last received: 02 03 08 09 29 11 D7 00 64 01 C2 54 B6\\)\n"
                                      + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 wrong station, 2 retries"), false)
                                   << "1 1 1" << readFour;
    QTest::newRow("truncated") << QStringList{"--truncate", "7"} << QStringList{"read"} << 1 << ""
                               << "envpanel-cli: address 1: no valid reply after 3 tries "
                                  "\\(last received: 01 03 08 09 29 11 D7\\)\n"
                                  + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 wrong function or length, 2 retries"), false)
                               << "1 1 1" << readFour;
    // An exception is the board's answer: asking again changes nothing.
    QTest::newRow("exception") << QStringList{"--exception", "2"} << QStringList{"read"} << 1 << ""
                               << "envpanel-cli: address 1: the board refused the request with exception 2 "
                                  "\\(illegal data address\\)\n"
                                  + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 exception (code 2)"), false)
                               << "1" << readFour;
    // 330 ms late: the first try gives up after 200 ms plus 22 ms on the wire,
    // the second takes the reply.
    QTest::newRow("late, taken by the retry") << QStringList{"--delay", "330"} << QStringList{"read", "--format", "csv"}
                                              << 0 << csvHeader + csvRow
                                              << summaryOf(1, literal("1 request, 1 reply (100.0 %), 1 retry"))
                                              << "1 1" << readFour;
    // 1000 ms late: beyond each try's window and the line's hold for its
    // late answer, all three tries.
    QTest::newRow("late beyond every try") << QStringList{"--delay", "1000"} << QStringList{"--timeout", "50", "read"}
                                           << 1 << ""
                                           << "envpanel-cli: address 1: no reply after 3 tries\n"
                                              + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 silent, 2 retries"), false)
                                           << "1 1 1" << readFour;
    // A board later than the time-out: its answer comes while the line is
    // held for it, and the summary says so, with how late.
    QTest::newRow("late, told in the summary")
            << QStringList{"--delay", "120"} << QStringList{"--timeout", "50", "--retries", "0", "read"}
            << 1 << ""
            << "envpanel-cli: address 1: no reply after 1 try\n"
               + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 silent; 1 late reply, about ")
                                  + "\\d+" + literal(" ms: raise --timeout"), false)
            << "1" << readFour;
    QTest::newRow("every second reply missed")
            << QStringList{"--silent", "--fault-every", "2"} << QStringList{"read", "--count", "3", "--interval", "0", "--format", "csv"}
            << 0 << csvHeader + csvRow + csvRow + csvRow
            << summaryOf(1, literal("3 requests, 3 replies (100.0 %), 2 retries")) << "1 1 1 1 1" << readFour;

    QTest::newRow("address") << QStringList{"--address", "37"} << QStringList{"address"} << 0 << "37\n" << ""
                             << "250" << "FA 03 00 00 00 01 91 81";
    QTest::newRow("address, silent") << QStringList{"--silent"} << QStringList{"address"} << 1 << ""
                                     << "envpanel-cli: the address read at 250: no reply after 3 tries\n"
                                     << "250 250 250" << "";
    // The board's refusal is its answer, from whichever address it has.
    QTest::newRow("address, refused") << QStringList{"--address", "37", "--exception", "2"} << QStringList{"address"} << 1 << ""
                                      << "envpanel-cli: the address read at 250: the board refused the request with "
                                         "exception 2 \\(illegal data address\\)\n"
                                      << "250" << "";
    QTest::newRow("info") << QStringList{} << QStringList{"info"} << 0 << "EPB-4 V1\\.03\n" << ""
                          << "1" << "01 26 00 00 00 05 C8 0E";
    QTest::newRow("info, bad checksum") << QStringList{"--bad-crc"} << QStringList{"info"} << 1 << ""
                                        << "envpanel-cli: address 1: no valid reply after 3 tries \\(last received: 01 26 0B .*\\)\n"
                                        << "1 1 1" << "";

    // First the new address is asked whether a board answers there (three
    // tries), then the change is written and confirmed by a read at 7.
    QTest::newRow("set-address") << QStringList{} << QStringList{"set-address", "--from", "1", "--to", "7"}
                                 << 0 << "1 -> 7\n" << "" << "7 7 7 1 7" << "07 03 00 00 00 01 84 6C";
    // Standard firmware answers with the echo of the write, and moves.
    QTest::newRow("set-address, standard echo")
            << QStringList{"--standard-echo"} << QStringList{"set-address", "--from", "1", "--to", "7"}
            << 0 << "1 -> 7\n" << "" << "7 7 7 1 7" << "07 03 00 00 00 01 84 6C";
    // Nothing answers: not at 7 before, not to the change, not at 1 after it,
    // not at 7 after it.
    QTest::newRow("set-address, silent")
            << QStringList{"--silent"} << QStringList{"set-address", "--from", "1", "--to", "7"} << 1 << ""
            << "envpanel-cli: address 1: no reply after 3 tries\nenvpanel-cli: address 7: no reply after 3 tries\n"
            << "7 7 7 1 1 1 1 1 1 7 7 7" << "";
    QTest::newRow("set-address, refused")
            << QStringList{"--exception", "3"} << QStringList{"set-address", "--from", "1", "--to", "7"} << 1 << ""
            << "envpanel-cli: address 1: the board refused the request with exception 3 \\(illegal data value\\)\n"
            << "7 7 7 1" << "";
    // The board neither answers the change nor takes it: it still answers at 1.
    QTest::newRow("set-address, board keeps its address")
            << QStringList{"--keep-address"} << QStringList{"set-address", "--from", "1", "--to", "7"} << 1 << ""
            << "envpanel-cli: address 1: the change to 7 was not answered, and the board still answers at 1\n"
            << "7 7 7 1 1 1 1" << "";
    // The board takes the change but its answer is lost (the second reply it
    // gives: the first answers the address read at 250, from 1): 1 has gone
    // quiet and 250 answers.
    QTest::newRow("set-address, answer lost")
            << QStringList{"--silent", "--fault-every", "2"} << QStringList{"set-address", "--from", "1", "--to", "250"}
            << 0 << "1 -> 250\n"
            << "envpanel-cli: address 1: the change was not answered, but the board answers at 250 and no longer at 1\n"
            << "250 1 1 1 1 1 1 250" << "";

    // A silent address has no board and is asked once; a garbled answer is asked again.
    QTest::newRow("scan") << QStringList{"--address", "3"} << QStringList{"--timeout", "50", "scan", "--from", "1", "--to", "5"}
                          << 0 << "3\n" << "" << "1 2 3 4 5" << "";
    QTest::newRow("scan json") << QStringList{"--address", "5"} << QStringList{"--timeout", "50", "scan", "--from", "4", "--to", "6", "--format", "json"}
                               << 0 << "\\{\"address\":5\\}\n" << "" << "4 5 6" << "";
    // At 250 the read of register 0 is the address read, which every board answers.
    QTest::newRow("scan 248..250, board at 250") << QStringList{"--address", "250"}
                                                 << QStringList{"--timeout", "50", "scan", "--from", "248"}
                                                 << 0 << "250\n" << "" << "248 249 250" << "";
    QTest::newRow("scan 248..250, board at 7") << QStringList{"--address", "7"}
                                               << QStringList{"--timeout", "50", "scan", "--from", "248"}
                                               << 1 << "" << "envpanel-cli: no board answered in 248\\.\\.250\n"
                                               << "248 249 250" << "";
    QTest::newRow("scan, silent board") << QStringList{"--address", "3", "--silent"}
                                        << QStringList{"--timeout", "50", "scan", "--from", "1", "--to", "5"}
                                        << 1 << "" << "envpanel-cli: no board answered in 1\\.\\.5\n" << "1 2 3 4 5" << "";
    QTest::newRow("scan, garbled board") << QStringList{"--address", "3", "--bad-crc"}
                                         << QStringList{"--timeout", "50", "scan", "--from", "2", "--to", "4"} << 1 << ""
                                         << "envpanel-cli: address 3: no valid reply after 3 tries \\(last received: 03 03 02 09 29 .*\\)\n"
                                            "envpanel-cli: no board answered in 2\\.\\.4\n"
                                         << "2 3 3 3 4" << "";

    QTest::newRow("usage error") << QStringList{} << QStringList{"read", "--address", "300"} << 2 << ""
                                 << "envpanel-cli: --address: 300 is not in 1\\.\\.250\n" << "" << "";
}

void TestCli::commands()
{
    QFETCH(QStringList, board);
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, requests);
    QFETCH(QString, firstRequest);

    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + board), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());

    const CliResult result = runCli(QStringList{"--port", bus.devicePath()} + command);
    QVERIFY(result.finished);
    verifyMatches(result.out, out, "stdout");
    verifyMatches(result.err, QString(err).replace("PORT", literal(bus.devicePath())), "stderr");
    QCOMPARE(result.exitCode, exitCode);
    const QList<QByteArray> written = bus.requests();
    QCOMPARE(addressesOf(written), requests);
    if (!firstRequest.isEmpty())
        QCOMPARE(hexOf(written.value(0)), firstRequest);
}

// A standard slave answers the write to 0B00 with its echo. One that moves is
// found at 7; one that does not still answers at 1, and the change failed.
void TestCli::setAddressOnAStandardSlave_data()
{
    QTest::addColumn<bool>("moves");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("moves") << true << 0 << "1 -> 7\n" << "";
    QTest::newRow("stays") << false << 1 << ""
                           << "envpanel-cli: address 1: the change to 7 was answered, but the board still answers at 1\n";
}

void TestCli::setAddressOnAStandardSlave()
{
    QFETCH(bool, moves);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    if (!PymodbusSlave::available())
        QSKIP("Debian's python3-pymodbus is not installed");
    PymodbusSlave slave;
    QVERIFY2(slave.start(1, moves), qPrintable(slave.errorString()));

    const CliResult result = runCli({"--port", slave.devicePath(), "set-address", "--from", "1", "--to", "7"});
    QVERIFY(result.finished);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
    QCOMPARE(result.exitCode, exitCode);
}

void TestCli::setAddressThenInfo()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    const QStringList port{"--port", sim.devicePath()};

    CliResult result = runCli(port + QStringList{"set-address", "--from", "1", "--to", "250"});
    QCOMPARE(result.out, QStringLiteral("1 -> 250\n"));
    QCOMPARE(result.exitCode, 0);

    result = runCli(port + QStringList{"info", "--address", "250"});
    QCOMPARE(result.out, QStringLiteral("EPB-4 V1.03\n"));
    QCOMPARE(result.exitCode, 0);
    // The address read finds it there too, and nothing answers at the old one.
    result = runCli(port + QStringList{"address"});
    QCOMPARE(result.out, QStringLiteral("250\n"));
    result = runCli(port + QStringList{"--retries", "0", "info", "--address", "1"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QStringLiteral("envpanel-cli: address 1: no reply after 1 try\n"));
}

void TestCli::setAddressOntoABoard()
{
    // Board A at 1 would not take the change; board B already sits at 7.
    BoardSimProcess a, b;
    QVERIFY2(a.start(fixedValues + QStringList{"--address", "1", "--keep-address"}), qPrintable(a.errorString()));
    QVERIFY2(b.start(fixedValues + QStringList{"--address", "7"}), qPrintable(b.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(a.devicePath()));
    QVERIFY(bus.attach(b.devicePath()));
    QVERIFY(bus.start());

    const CliResult result = runCli({"--port", bus.devicePath(), "set-address", "--from", "1", "--to", "7"});
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("envpanel-cli: address 7: a board already answers there; nothing was written\n"));
    QCOMPARE(result.exitCode, 1);
    // Only the question at 7: no change went out.
    QCOMPARE(addressesOf(bus.requests()), QStringLiteral("7"));
    QCOMPARE(hexOf(bus.requests().value(0)), QStringLiteral("07 03 00 00 00 01 84 6C"));
}

void TestCli::checkReportsTheLine_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QStringList>("check");
    QTest::addColumn<int>("exitCode");
    // What the report counts, by its text label: the board's faults are the oracle.
    QTest::addColumn<QString>("counts");

    const QStringList lineModel{"--line-model"};
    QTest::newRow("every 10th checksum bad")
            << lineModel + QStringList{"--fault-every", "10", "--bad-crc"} << QStringList{"check", "--count", "100"}
            << 1 << "requests 100, accepted 90, silent 0, checksum 10, wrong station 0, exception 0";
    QTest::newRow("every 10th checksum bad, 90 % enough, json")
            << lineModel + QStringList{"--fault-every", "10", "--bad-crc"}
            << QStringList{"check", "--count", "30", "--min-success", "90", "--format", "json"}
            << 0 << "requests 30, accepted 27, checksum 3";
    QTest::newRow("every 10th checksum bad, 91 % not enough")
            << lineModel + QStringList{"--fault-every", "10", "--bad-crc"}
            << QStringList{"check", "--count", "30", "--min-success", "91"}
            << 1 << "requests 30, accepted 27, checksum 3";
    QTest::newRow("every 4th silent")
            << QStringList{"--silent", "--fault-every", "4"} << QStringList{"--timeout", "50", "check", "--count", "20"}
            << 1 << "requests 20, accepted 15, silent 5, checksum 0";
    QTest::newRow("every 5th refused, json")
            << QStringList{"--exception", "2", "--fault-every", "5"} << QStringList{"check", "--count", "10", "--format", "json"}
            << 1 << "requests 10, accepted 8, exception 2, exception code 2 2";
    QTest::newRow("every 2nd from the wrong station")
            << QStringList{"--wrong-address", "--fault-every", "2"} << QStringList{"check", "--count", "10"}
            << 1 << "requests 10, accepted 5, wrong station 5";
    // 300 ms late, the window closed at 50 ms past the wire time: each request
    // ends silent, and its reply comes before the next one goes out (400 ms
    // on), late; the last one's after the report.
    QTest::newRow("late beyond the time-out")
            << QStringList{"--delay", "300"} << QStringList{"--timeout", "50", "check", "--count", "3", "--interval", "400"}
            << 1 << "requests 3, accepted 0, silent 3, late replies 2";
    QTest::newRow("all well") << QStringList{} << QStringList{"check", "--count", "10"}
                              << 0 << "requests 10, accepted 10, silent 0, checksum 0";
}

void TestCli::checkReportsTheLine()
{
    QFETCH(QStringList, board);
    QFETCH(QStringList, check);
    QFETCH(int, exitCode);
    QFETCH(QString, counts);

    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + board), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());
    const CliResult result = runCli(QStringList{"--port", bus.devicePath()} + check, 60000);
    QVERIFY(result.finished);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, exitCode);

    // The report as a technician reads it: "checksum   10   10.0 %", or its JSON.
    QMap<QString, int> shown;
    if (check.contains("json")) {
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(result.out.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(result.out));
        QCOMPARE(result.out.count('\n'), 1);
        for (const QString &key : report.keys()) {
            if (report.value(key).isDouble())
                shown[QString(key).replace('_', ' ')] = report.value(key).toInt();
        }
        const QJsonObject exceptions = report.value("exceptions").toObject();
        for (const QString &code : exceptions.keys())
            shown["exception code " + code] = exceptions.value(code).toInt();
        QCOMPARE(report.value("passed").toBool(), exitCode == 0);
        QCOMPARE(report.value("address").toInt(), 1);
    } else {
        const QRegularExpression row(QStringLiteral("^([a-z ]+?) +(\\d+)( +\\d+\\.\\d %)?$"),
                                     QRegularExpression::MultilineOption);
        for (QRegularExpressionMatchIterator it = row.globalMatch(result.out); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            shown[match.captured(1)] = match.captured(2).toInt();
        }
        QVERIFY2(result.out.contains(exitCode == 0 ? "\nresult                    passed: "
                                                   : "\nresult                    failed: "),
                 qPrintable(result.out));
    }
    for (const QString &count : counts.split(", ")) {
        const qsizetype space = count.lastIndexOf(' ');
        const QString label = count.left(space);
        QVERIFY2(shown.contains(label), qPrintable(label + " not in\n" + result.out));
        QCOMPARE(shown.value(label), count.mid(space + 1).toInt());
    }
    // One request a reading, as the board saw them.
    QCOMPARE(bus.requests().size(), shown.value("requests"));
}

void TestCli::scanFindsThreeBoardsOnOneLine()
{
    BoardSimProcess first, middle, last;
    QVERIFY2(first.start(fixedValues + QStringList{"--address", "1"}), qPrintable(first.errorString()));
    QVERIFY2(middle.start(fixedValues + QStringList{"--address", "128"}), qPrintable(middle.errorString()));
    QVERIFY2(last.start(fixedValues + QStringList{"--address", "249"}), qPrintable(last.errorString()));
    PtyBus bus;
    for (const BoardSimProcess *board : {&first, &middle, &last})
        QVERIFY(bus.attach(board->devicePath(), 38400));
    QVERIFY(bus.start());

    const CliResult result = runCli({"--port", bus.devicePath(), "--baud", "38400", "--timeout", "40", "scan"}, 120000);
    QVERIFY(result.finished);
    QCOMPARE(result.out, QStringLiteral("1\n128\n249\n"));
    QCOMPARE(result.exitCode, 0);

    // Every address once, 250 included, where all three answer the address
    // read, each with its own address: no board at 250.
    QStringList expected;
    for (int address = 1; address <= 250; ++address)
        expected << QString::number(address);
    QCOMPARE(addressesOf(bus.requests()), expected.join(' '));
    QCOMPARE(result.err, QString());
}

void TestCli::scanProgressOnATerminal()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + QStringList{"--address", "2"}), qPrintable(sim.errorString()));
    PseudoTerminal terminal;
    QVERIFY(terminal.isValid());

    QProcess process;
    process.setStandardErrorFile(terminal.slavePath());
    process.start(cliProgram(), {"--port", sim.devicePath(), "--timeout", "50", "scan", "--from", "1", "--to", "3"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The results stay clean on stdout; the bar lives on the terminal only.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("2\n"));

    const QByteArray shown = terminal.readAvailable();
    QVERIFY2(shown.contains("\r[##########                    ] 1/3, 0 found"), shown.constData());
    QVERIFY2(shown.contains("] 3/3, 1 found"), shown.constData());
    // Nothing of it is left standing once the scan is over.
    QVERIFY2(shown.endsWith("\r\033[K"), shown.constData());
}

// Registers that read 0xFFFF have no sensor behind them: no value is written.
void TestCli::sensorsNotFitted_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("out");

    QTest::newRow("text") << "text"
                          << timePattern + "  address 4  temperature —  humidity 45\\.67 %RH  illuminance —  CO2 450 ppm\n";
    QTest::newRow("json") << "json"
                          << "\\{\"time\":\"" + timePattern
                                 + "\",\"station\":4,\"temperature_c\":null,\"humidity_rh\":45\\.67,\"illuminance_lux\":null,"
                                   "\"co2_ppm\":450\\}\n";
    QTest::newRow("csv") << "csv" << csvHeader + timePattern + ",4,,45\\.67,,450\n";
}

void TestCli::sensorsNotFitted()
{
    QFETCH(QString, format);
    QFETCH(QString, out);
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    LibmodbusSlave slave(4);
    slave.setHoldingRegisters(0, {0xFFFF, 0x11D7, 0xFFFF, 0x01C2});
    QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));

    const CliResult result = runCli({"--port", bridge.devicePath(), "read", "--address", "4", "--format", format});
    verifyMatches(result.out, out, "stdout");
    verifyMatches(result.err,
                  summaryOf(4, literal("1 request, 1 reply (100.0 %)")).replace("PORT", literal(bridge.devicePath())),
                  "stderr");
    QCOMPARE(result.exitCode, 0);
}

void TestCli::scanAtEveryRate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("out");
    // Each board where it answered, in the order the rates are tried.
    QTest::newRow("text") << "text" << "5 at 2400 baud\n1 at 19200 baud\n";
    QTest::newRow("json") << "json" << "{\"address\":5,\"baud\":2400}\n{\"address\":1,\"baud\":19200}\n";
}

void TestCli::scanAtEveryRate()
{
    QFETCH(QString, format);
    QFETCH(QString, out);
    // A board set to another rate answers nothing at 9600.
    BoardSimProcess fast, slow;
    QVERIFY2(fast.start(fixedValues + QStringList{"--address", "1"}), qPrintable(fast.errorString()));
    QVERIFY2(slow.start(fixedValues + QStringList{"--address", "5"}), qPrintable(slow.errorString()));
    PtyBus bus;
    bus.setRatesMatter(true);
    QVERIFY(bus.attach(fast.devicePath(), 19200));
    QVERIFY(bus.attach(slow.devicePath(), 2400));
    QVERIFY(bus.start());

    const CliResult result = runCli({"--port", bus.devicePath(), "--timeout", "30", "scan", "--to", "6",
                                     "--baud", "all", "--format", format}, 120000);
    QVERIFY(result.finished);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    // Each address once at each of the five rates: a silent one is not asked again.
    QCOMPARE(bus.requests().size(), 6 * 5);

    // Nothing anywhere: the message says so.
    PtyBus empty;
    empty.setRatesMatter(true);
    QVERIFY(empty.start());
    const CliResult none = runCli({"--port", empty.devicePath(), "--timeout", "10", "scan", "--to", "2", "--baud", "all"});
    QCOMPARE(none.err, QStringLiteral("envpanel-cli: no board answered in 1..2 at any rate\n"));
    QCOMPARE(none.exitCode, 1);
}

void TestCli::throughAGateway_data()
{
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString json = "\\{\"time\":\"" + timePattern
            + "\",\"station\":1,\"temperature_c\":23\\.45,\"humidity_rh\":45\\.67,\"illuminance_lux\":100,\"co2_ppm\":450\\}\n";
    QTest::newRow("read") << QStringList{} << QStringList{"read", "--count", "3", "--interval", "0", "--format", "json"}
                          << 0 << json + json + json << summaryOf(1, literal("3 requests, 3 replies (100.0 %)"));
    QTest::newRow("read, bad checksum") << QStringList{"--bad-crc"} << QStringList{"--timeout", "50", "read"} << 1 << ""
                                        << "envpanel-cli: address 1: no valid reply after 3 tries "
                                           "\\(last received: 01 03 08 09 29 11 D7 00 64 01 C2 A4 0D\\)\n"
                                           + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 checksum, 2 retries"), false);
    QTest::newRow("read, silent") << QStringList{"--silent"} << QStringList{"--timeout", "50", "read"} << 1 << ""
                                  << "envpanel-cli: address 1: no reply after 3 tries\n"
                                     + summaryOf(1, literal("1 request, 0 replies (0.0 %), 1 silent, 2 retries"), false);
    QTest::newRow("info") << QStringList{} << QStringList{"info"} << 0 << "EPB-4 V1\\.03\n" << "";
    QTest::newRow("address") << QStringList{"--address", "37"} << QStringList{"address"} << 0 << "37\n" << "";
    QTest::newRow("scan") << QStringList{"--address", "2"} << QStringList{"--timeout", "50", "scan", "--to", "4"}
                          << 0 << "2\n" << "";
    QTest::newRow("set-address") << QStringList{} << QStringList{"set-address", "--from", "1", "--to", "7"}
                                 << 0 << "1 -> 7\n" << "";
    QTest::newRow("set-address, board keeps its address")
            << QStringList{"--keep-address"} << QStringList{"--timeout", "50", "set-address", "--from", "1", "--to", "7"}
            << 1 << "" << "envpanel-cli: address 1: the change to 7 was not answered, and the board still answers at 1\n";
    QTest::newRow("check") << QStringList{"--fault-every", "5", "--bad-crc"} << QStringList{"check", "--count", "10", "--format", "json"}
                           << 1 << "\\{.*\"requests\":10,\"accepted\":8,\"silent\":0,\"checksum\":2,.*\\}\n" << "";
}

void TestCli::throughAGateway()
{
    QFETCH(QStringList, board);
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    if (!Ser2NetProcess::available())
        ENVPANEL_SKIP_WITHOUT_PEER("ser2net is not installed");

    // The same board, once on its terminal and once behind the gateway: the
    // same lines, the same messages but for the port's name, the same status.
    for (const bool gateway : {false, true}) {
        BoardSimProcess sim;
        QVERIFY2(sim.start(fixedValues + board), qPrintable(sim.errorString()));
        Ser2NetProcess ser2net;
        QString port = sim.devicePath();
        if (gateway) {
            QVERIFY2(ser2net.start(sim.devicePath()), qPrintable(ser2net.errorString()));
            port = ser2net.address();
        }
        const CliResult result = runCli(QStringList{"--port", port} + command);
        QVERIFY(result.finished);
        verifyMatches(result.out, out, gateway ? "stdout through the gateway" : "stdout");
        verifyMatches(result.err, QString(err).replace("PORT", literal(port)),
                      gateway ? "stderr through the gateway" : "stderr");
        QCOMPARE(result.exitCode, exitCode);
    }
}

void TestCli::gatewayThatIsNotThere()
{
    // A port nobody listens on any more.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString gateway = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
    server.close();

    const CliResult result = runCli({"--port", gateway, "info"});
    QCOMPARE(result.out, QString());
    verifyMatches(result.err, "envpanel-cli: [^\\n]*" + literal(gateway) + "[^\\n]*refused[^\\n]*\n", "stderr");
    QCOMPARE(result.exitCode, 3);
}

void TestCli::gatewayThatGoesAway_data()
{
    QTest::addColumn<GatewayKind>("kind");
    QTest::addColumn<int>("count");
    QTest::newRow("tcp://, read until stopped") << GatewayKind::RtuOverTcp << 0;
    QTest::newRow("modbus-tcp://, read until stopped") << GatewayKind::ModbusTcp << 0;
    QTest::newRow("tcp://, a count") << GatewayKind::RtuOverTcp << 1000;
    QTest::newRow("modbus-tcp://, a count") << GatewayKind::ModbusTcp << 1000;
}

void TestCli::gatewayThatGoesAway()
{
    QFETCH(GatewayKind, kind);
    QFETCH(int, count);
    SwitchedGateway far{kind, {}, {}, {}};
    if (!far.peerInstalled())
        ENVPANEL_SKIP_WITHOUT_PEER("ser2net or Debian's python3-pymodbus is not installed");
    QString why;
    QVERIFY2(far.start(&why), qPrintable(why));
    const QString gateway = far.address();
    QTemporaryDir dir;
    const QString prom = dir.filePath("envpanel.prom");

    QProcess process;
    process.start(cliProgram(), {"--port", gateway, "read", "--count", QString::number(count), "--interval", "100",
                                 "--format", "csv", "--prom-file", prom});
    QVERIFY(process.waitForStarted(5000));
    QByteArray out, err;
    const auto readUntil = [&](const std::function<bool()> &until, int ms) {
        QDeadlineTimer deadline(ms);
        while (!until() && process.state() == QProcess::Running && !deadline.hasExpired()) {
            process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 50)));
            out += process.readAllStandardOutput();
            err += process.readAllStandardError();
        }
        return until();
    };
    QVERIFY2(readUntil([&] { return out.count('\n') >= 3; }, 10000), out.constData());

    far.stop();
    if (count != 0) {
        // A read with a count ends at once with the port's status, its loss said once.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 3);
        err += process.readAllStandardError();
        const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        verifyMatches(lines[0], "envpanel-cli: " + literal(gateway) + "[^\\n]*closed the connection", "stderr");
        verifyMatches(lines[1], literal(gateway) + " address 1: .*, 1 port lost.*", "stderr");
        return;
    }

    // The gateway is switched off: said once, and the board is down in the
    // file while it is away, for a round every 100 ms.
    QVERIFY2(readUntil([&] { return err.contains("; connecting again\n"); }, 10000), err.constData());
    const auto promSays = [&](const QByteArray &text) {
        QFile file(prom);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(promSays("envpanel_up{port=\"" + gateway.toUtf8() + "\",address=\"1\"} 0"), 5000);
    // Away for more than the first two pauses (1 s, 2 s): no new line.
    const qsizetype readings = out.count('\n');
    QVERIFY(!readUntil([&] { return err.count('\n') > 1; }, 3500));
    QCOMPARE(out.count('\n'), readings);

    // Back on the same port: said once, and the readings go on.
    QVERIFY2(far.start(&why), qPrintable(why));
    QCOMPARE(far.address(), gateway);
    QVERIFY2(readUntil([&] { return out.count('\n') >= readings + 3; }, 40000), err.constData());
    QCOMPARE(process.state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(promSays("envpanel_up{port=\"" + gateway.toUtf8() + "\",address=\"1\"} 1"), 5000);

    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    err += process.readAllStandardError();
    const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    verifyMatches(lines[0], "envpanel-cli: " + literal(gateway) + "[^\\n]*closed the connection; connecting again",
                  "stderr");
    verifyMatches(lines[1], "envpanel-cli: " + literal(gateway) + ": connected again after \\d+\\.\\d s", "stderr");
    // The time away as silent rounds: about 3.5 s and more at 100 ms a round.
    const QRegularExpressionMatch silent = QRegularExpression(" (\\d+) silent").match(lines[2]);
    QVERIFY2(silent.hasMatch() && silent.captured(1).toInt() >= 30, qPrintable(lines[2]));
}

void TestCli::readFromLibmodbusSlave()
{
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    LibmodbusSlave slave(9);
    slave.setHoldingRegisters(0, {0xFF38, 0x1388, 0x03E8, 0x0BB8});
    QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));

    const CliResult result = runCli({"--port", bridge.devicePath(), "read", "--address", "9", "--count", "3",
                                     "--interval", "0", "--format", "json"});
    const QString line = "\\{\"time\":\"" + timePattern
            + "\",\"station\":9,\"temperature_c\":-2\\.00,\"humidity_rh\":50\\.00,\"illuminance_lux\":1000,\"co2_ppm\":3000\\}\n";
    verifyMatches(result.out, line + line + line, "stdout");
    verifyMatches(result.err,
                  summaryOf(9, literal("3 requests, 3 replies (100.0 %)")).replace("PORT", literal(bridge.devicePath())),
                  "stderr");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(slave.requestsReceived(), 3);
}

// The Prometheus file carries the board's values whatever the lines on
// standard output are written as.
void TestCli::promFileBesideEveryFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("text") << "text";
    QTest::newRow("csv") << "csv";
    QTest::newRow("json") << "json";
    QTest::newRow("influx") << "influx";
}

void TestCli::promFileBesideEveryFormat()
{
    QFETCH(QString, format);
    PtyBridge bridge;
    QVERIFY(bridge.isValid());
    LibmodbusSlave slave(9);
    slave.setHoldingRegisters(0, {0xFF38, 0x1388, 0x03E8, 0x0BB8});
    QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));
    QTemporaryDir dir;
    const QString prom = dir.filePath("line.prom");

    const CliResult result = runCli({"--port", bridge.devicePath(), "read", "--address", "9", "--count", "2",
                                     "--interval", "0", "--format", format, "--prom-file", prom});
    QCOMPARE(result.exitCode, 0);
    QFile file(prom);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString &metric : {QStringLiteral("envpanel_temperature_celsius\\{[^}]*address=\"9\"\\} -2\\.00\n"),
                                  QStringLiteral("envpanel_humidity_percent\\{[^}]*address=\"9\"\\} 50\\.00\n"),
                                  QStringLiteral("envpanel_co2_ppm\\{[^}]*address=\"9\"\\} 3000\n")})
        QVERIFY2(QRegularExpression(metric).match(text).hasMatch(), qPrintable(metric + " in\n" + text));
}

void TestCli::watchAsksASilentAddressOnceARound()
{
    // Boards at 2, 5 and 9 of 1-10, read until stopped: each empty address
    // is asked once a round, the first round too; the board at 5 misses every
    // second request, and having answered when last asked it gets its retry.
    const QList<int> present{2, 5, 9};
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    PtyBus bus;
    for (const int address : present) {
        boards.push_back(std::make_unique<BoardSimProcess>());
        QStringList arguments{"--address", QString::number(address)};
        if (address == 5)
            arguments << "--silent" << "--fault-every" << "2";
        QVERIFY2(boards.back()->start(fixedValues + arguments),
                 qPrintable(boards.back()->errorString()));
        QVERIFY(bus.attach(boards.back()->devicePath(), 38400));
    }
    QVERIFY(bus.start());

    QProcess process;
    process.start(cliProgram(), {"--port", bus.devicePath(), "--baud", "38400", "--timeout", "30", "read",
                                 "--address", "1-10", "--count", "0", "--interval", "0", "--format", "csv"});
    QVERIFY(process.waitForStarted(5000));
    // The header and four rounds of three readings.
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (out.count('\n') < 13 && process.waitForReadyRead(int(deadline.remainingTime())))
        out += process.readAllStandardOutput();
    QVERIFY2(out.count('\n') >= 13, out.constData());
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);

    QStringList expected;
    for (int round = 0; round < 8; ++round) {
        for (int address = 1; address <= 10; ++address) {
            expected << QString::number(address);
            if (address == 5 && round > 0)
                expected << QString::number(address);
        }
    }
    const QString asked = addressesOf(bus.requests());
    // Up to the fourth round's reading at 9 at least, cut short by the
    // signal anywhere after it.
    QVERIFY2(asked.split(' ').size() >= 39, qPrintable(asked));
    QVERIFY2((expected.join(' ') + ' ').startsWith(asked + ' '), qPrintable(asked));
}

void TestCli::stopSignalEndsReading_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCli::stopSignalEndsReading()
{
    QFETCH(int, signal);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));

    QProcess process;
    process.start(cliProgram(), {"--port", sim.devicePath(), "read", "--count", "0", "--interval", "20", "--format", "csv"});
    QVERIFY(process.waitForStarted(5000));
    // Header and two readings.
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (out.count('\n') < 3 && process.waitForReadyRead(int(deadline.remainingTime())))
        out += process.readAllStandardOutput();
    QVERIFY2(out.count('\n') >= 3, out.constData());

    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    out += process.readAllStandardOutput();
    // Every line whole: nothing cut off in the middle.
    const QStringList lines = QString::fromUtf8(out).split('\n');
    QCOMPARE(lines.last(), QString());
    QCOMPARE(lines.first() + '\n', csvHeader);
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        verifyMatches(lines[i] + '\n', csvRow, "line");
    // Then, as ping does, what became of the requests: one reading each, each
    // taken. The one in flight when the signal came had no ending and is not counted.
    const QString readings = QString::number(lines.size() - 2);
    verifyMatches(QString::fromUtf8(process.readAllStandardError()),
                  summaryOf(1, readings + " requests, " + readings + " replies \\(100\\.0 %\\)")
                          .replace("PORT", literal(sim.devicePath())),
                  "stderr");
}

void TestCli::stopSignalBeforeAnyReading()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + QStringList{"--silent"}), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());

    QProcess process;
    process.start(cliProgram(), {"--port", bus.devicePath(), "--timeout", "20000", "read", "--count", "0"});
    QVERIFY(process.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(bus.requests().size(), 1, 10000);

    // The wait for the reply ends at once, not after its 20 s.
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             "envpanel-cli: stopped before any reading\n" + bus.devicePath() + " address 1: 0 requests, 0 replies (0.0 %)\n");
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(bus.requests().size(), 1);
}

void TestCli::stopSignalCutsAScanShort()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());

    QProcess process;
    process.start(cliProgram(), {"--port", bus.devicePath(), "--timeout", "20000", "scan"});
    QVERIFY(process.waitForStarted(5000));
    // The board at 1 is found; the wait at 2 is cut short.
    QTRY_COMPARE_WITH_TIMEOUT(bus.requests().size(), 2, 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("1\n"));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("envpanel-cli: stopped before the scan reached 250\n"));
}

void TestCli::stopSignalEndsACheckWithItsReport()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());

    QProcess process;
    process.start(cliProgram(), {"--port", bus.devicePath(), "check", "--count", "0", "--interval", "20", "--format", "json"});
    QVERIFY(process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(bus.requests().size() >= 5, 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(5000));
    // The report of what was asked by then, every reading taken.
    const QJsonObject report = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    QVERIFY(report.value("requests").toInt() >= 5);
    QCOMPARE(report.value("accepted").toInt(), report.value("requests").toInt());
    QCOMPARE(report.value("passed").toBool(), true);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
}

void TestCli::comPortNamesAsTheWindowDoes()
{
    QTemporaryDir links;
    QVERIFY(links.isValid());
    BoardSimProcess sim;
    sim.setComLink(links.path(), 12);
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ENVPANEL_COM_DIR", links.path());
    process.setProcessEnvironment(environment);
    process.start(cliProgram(), {"--port", "COM12", "info"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("EPB-4 V1.03\n"));
    QCOMPARE(process.exitCode(), 0);

    // A link whose device is unplugged names the port and that device, as in the window.
    const QString gone = links.filePath("ttyUSB9");
    QVERIFY(QFile::link(gone, links.filePath("com13")));
    process.start(cliProgram(), {"--port", "COM13", "info"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), "envpanel-cli: COM13 (" + gone + ") does not exist\n");
    QCOMPARE(process.exitCode(), 3);
}

void TestCli::comPortThatGoesAwayIsNamed()
{
    QTemporaryDir links;
    QVERIFY(links.isValid());
    BoardSimProcess sim;
    sim.setComLink(links.path(), 3);
    QVERIFY2(sim.start(fixedValues + QStringList{"--exit-after", "1"}), qPrintable(sim.errorString()));
    const QString device = QFileInfo(sim.devicePath()).canonicalFilePath();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ENVPANEL_COM_DIR", links.path());
    process.setProcessEnvironment(environment);
    process.start(cliProgram(), {"--port", "com3", "read", "--count", "3", "--interval", "0"});
    QVERIFY(process.waitForFinished(30000));
    const QString port = "COM3 (" + device + ")";
    verifyMatches(QString::fromUtf8(process.readAllStandardError()),
                  "envpanel-cli: " + literal(port) + ": the device went away\n"
                          + summaryOf(1, literal("2 requests, 1 reply (50.0 %), 1 port lost")).replace("PORT", literal(port)),
                  "stderr");
    QCOMPARE(process.exitCode(), 3);
}

void TestCli::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("command");
    // After the message: a read's summary of the line.
    QTest::addColumn<QString>("then");
    QTest::newRow("read") << QStringList{"read"} << summaryOf(1, literal("1 request, 1 reply (100.0 %)"));
    // Reading until stopped must not go on writing nothing. The header fails
    // before anything was asked.
    QTest::newRow("read csv until stopped") << QStringList{"read", "--count", "0", "--interval", "0", "--format", "csv"}
                                            << summaryOf(1, literal("0 requests, 0 replies (0.0 %)"), false);
    QTest::newRow("read json until stopped") << QStringList{"read", "--count", "0", "--interval", "0", "--format", "json"}
                                             << summaryOf(1, literal("1 request, 1 reply (100.0 %)"));
    QTest::newRow("address") << QStringList{"address"} << "";
    QTest::newRow("info") << QStringList{"info"} << "";
    QTest::newRow("scan") << QStringList{"--timeout", "50", "scan", "--to", "3"} << "";
    QTest::newRow("check") << QStringList{"check", "--count", "3"} << "";
}

void TestCli::outputThatCannotBeWritten()
{
    QFETCH(QStringList, command);
    QFETCH(QString, then);
    if (!QFileInfo::exists("/dev/full"))
        QSKIP("no /dev/full here");
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    // /dev/full fails every write as a full disk does.
    const CliResult result = runCli(QStringList{"--port", sim.devicePath()} + command, 30000, "/dev/full");
    QVERIFY(result.finished);
    verifyMatches(result.err,
                  "envpanel-cli: standard output: No space left on device\n" + then.replace("PORT", literal(sim.devicePath())),
                  "stderr");
    QCOMPARE(result.exitCode, 4);
}

void TestCli::outputClosedByItsReader_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("then");
    QTest::newRow("read") << QStringList{"read"} << summaryOf(1, literal("1 request, 1 reply (100.0 %)"));
    QTest::newRow("read csv until stopped") << QStringList{"read", "--count", "0", "--interval", "0", "--format", "csv"}
                                            << summaryOf(1, literal("0 requests, 0 replies (0.0 %)"), false);
}

void TestCli::outputClosedByItsReader()
{
    QFETCH(QStringList, command);
    QFETCH(QString, then);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    // A pipe whose reader is gone, as when the program after | failed to start.
    QProcess process;
    process.setChildProcessModifier([] {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[1]);
        }
    });
    process.start(cliProgram(), QStringList{"--port", sim.devicePath()} + command);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    verifyMatches(QString::fromUtf8(process.readAllStandardError()),
                  "envpanel-cli: standard output: Broken pipe\n" + then.replace("PORT", literal(sim.devicePath())),
                  "stderr");
    QCOMPARE(process.exitCode(), 4);
}

// Whether the device is held in exclusive mode, which refuses every open but
// root's; an open refused as busy says so too.
static bool heldExclusively(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    return exclusive != 0;
}

void TestCli::deadRunLeavesPortFree()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    QProcess run;
    run.start(cliProgram(), {"--port", sim.devicePath(), "read", "--count", "0", "--interval", "50", "--format", "csv"});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += run.readAllStandardOutput()).count('\n') >= 2, 10000);
    // Killed mid-run: nothing of the port is given back by the program itself.
    run.kill();
    QVERIFY(run.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!heldExclusively(sim.devicePath()), 5000);
    const CliResult next = runCli({"--port", sim.devicePath(), "read", "--format", "csv"});
    verifyMatches(next.out, csvHeader + csvRow, "stdout");
    QCOMPARE(next.exitCode, 0);
}

void TestCli::deviceThatGoesAway()
{
    // The board closes its device after two answers, as an unplugged adapter does.
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues + QStringList{"--exit-after", "2"}), qPrintable(sim.errorString()));
    const CliResult result = runCli({"--port", sim.devicePath(), "read", "--count", "5", "--interval", "0", "--format", "csv"});
    verifyMatches(result.out, csvHeader + csvRow + csvRow, "stdout");
    verifyMatches(result.err,
                  "envpanel-cli: " + literal(sim.devicePath()) + ": the device went away\n"
                          + summaryOf(1, literal("3 requests, 2 replies (66.7 %), 1 port lost"))
                                    .replace("PORT", literal(sim.devicePath())),
                  "stderr");
    QCOMPARE(result.exitCode, 3);
}

void TestCli::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("kind");
    // What the line says about the device, after its name.
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << " does not exist";
    QTest::newRow("no serial device") << "plain file" << ": .+";
    QTest::newRow("in use") << "in use" << " is in use by another program";
}

void TestCli::portThatCannotBeOpened()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    BoardSimProcess sim;
    QProcess holder;
    QString device;
    if (kind == "missing") {
        device = folder.filePath("ttyUSB7");
    } else if (kind == "plain file") {
        // A name of its own: the port's lock is named after it.
        QFile file(folder.filePath(QFileInfo(folder.path()).fileName() + "-notatty"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        device = file.fileName();
    } else {
        QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
        device = sim.devicePath();
        // Another master holds the port: it has read once, so it has it open.
        holder.start(cliProgram(), {"--port", device, "read", "--count", "0", "--interval", "50"});
        QVERIFY(holder.waitForReadyRead(10000));
        // The message names it.
        reason += QStringLiteral(": envpanel-cli \\(pid %1\\)").arg(holder.processId());
    }

    const CliResult result = runCli({"--port", device, "read"});
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.out, QString());
    // One line naming the device and the reason.
    verifyMatches(result.err, "envpanel-cli: (Cannot open )?" + QRegularExpression::escape(device) + reason + "\n",
                  "stderr");
    if (holder.state() != QProcess::NotRunning) {
        // The first reader keeps reading.
        holder.readAllStandardOutput();
        QVERIFY(holder.waitForReadyRead(10000));
        QVERIFY(holder.readAllStandardOutput().contains("address 1"));
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(holder.exitCode(), 0);
    }
}


// A reply already waiting in the port when a read begins is no answer to it:
// here the late answer to an earlier program's request, which still holds the
// port. The board numbers its replies (every read changes its registers), so
// each reading must be the board's reply to its own request: the n-th reply
// the board sent to this run.
void TestCli::staleReplyIsNoReading_data()
{
    QTest::addColumn<QStringList>("timeout");

    QTest::newRow("default time-out") << QStringList{};
    QTest::newRow("--timeout 50") << QStringList{"--timeout", "50"};
}

void TestCli::staleReplyIsNoReading()
{
    QFETCH(QStringList, timeout);

    BoardSimProcess sim;
    QVERIFY2(sim.start({"--line-model", "--changing", "--delay", "70"}), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());
    const auto boardReplies = [&bus] {
        QByteArray bytes;
        for (const PtyBus::Traffic &t : bus.traffic()) {
            if (!t.fromMaster)
                bytes += t.bytes;
        }
        return bytes;
    };
    // It asks, and its answer comes into the port, unread.
    SerialDevice earlier;
    QVERIFY(earlier.open(bus.devicePath()));
    QVERIFY(earlier.write(QByteArray::fromHex("0103000000044409")));
    QTRY_COMPARE_WITH_TIMEOUT(boardReplies().size(), 13, 5000);
    const QByteArray stale = boardReplies();

    const CliResult result = runCli(QStringList{"--port", bus.devicePath()} + timeout
                                            + QStringList{"read", "--count", "10", "--interval", "50", "--format", "csv"},
                                    60000);
    earlier.close();
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // The board's replies to this run's requests; the temperature is register 0
    // in hundredths of a degree.
    const QByteArray replies = boardReplies().mid(stale.size());
    QStringList own;
    for (qsizetype at = 0; at + 13 <= replies.size(); at += 13) {
        const qint16 raw = qint16((quint8(replies.at(at + 3)) << 8) | quint8(replies.at(at + 4)));
        own << QString::number(raw / 100.0, 'f', 2);
    }
    QStringList shown;
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        shown << lines.at(i).section(u',', 2, 2);
    QCOMPARE(shown.size(), 10);
    QCOMPARE(shown, own.mid(0, shown.size()));
}

QTEST_GUILESS_MAIN(TestCli)
void TestCli::withoutTheNetworkLibrary_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    // PORT stands for the simulated board's device.
    QTest::addColumn<QString>("err");

    const QString missing = ": the network transports cannot be loaded: [^\\n]+\n";
    QTest::newRow("serial read") << QStringList{"--port", "PORT", "read", "--format", "csv"} << 0 << csvHeader + csvRow
                                 << summaryOf(1, literal("1 request, 1 reply (100.0 %)"));
    QTest::newRow("gateway") << QStringList{"--port", "tcp://127.0.0.1:4001", "info"} << 3 << ""
                             << "envpanel-cli: tcp://127\\.0\\.0\\.1:4001" + missing;
    QTest::newRow("Modbus TCP gateway") << QStringList{"--port", "modbus-tcp://127.0.0.1", "info"} << 3 << ""
                                        << "envpanel-cli: modbus-tcp://127\\.0\\.0\\.1" + missing;
    QTest::newRow("serve") << QStringList{"--port", "PORT", "serve", "--listen", "0"} << 3 << ""
                           << "envpanel-cli: 127\\.0\\.0\\.1:0" + missing;
}

void TestCli::withoutTheNetworkLibrary()
{
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // The program alone in a folder, as if its network library had not been installed.
    QTemporaryDir folder;
    const QString program = folder.filePath(QFileInfo(cliProgram()).fileName());
    QVERIFY(QFile::copy(cliProgram(), program));
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    command.replaceInStrings(QRegularExpression("^PORT$"), sim.devicePath());

    const CliResult result = runCli(command, 30000, {}, program);
    QVERIFY(result.finished);
    verifyMatches(result.out, out, "stdout");
    verifyMatches(result.err, QString(err).replace("PORT", literal(sim.devicePath())), "stderr");
    QCOMPARE(result.exitCode, exitCode);
}

void TestCli::serialReadLoadsNoNetwork()
{
    // The dynamic loader lists what the program would load; Qt Network comes
    // only with the network library, for a gateway or serve.
    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_TRACE_LOADED_OBJECTS", "1");
    loader.setProcessEnvironment(environment);
    loader.start(cliProgram(), {"--version"});
    QVERIFY(loader.waitForFinished(10000));
    const QString loaded = QString::fromLocal8Bit(loader.readAllStandardOutput());
    QVERIFY2(loaded.contains("libQt6SerialPort"), qPrintable(loaded));
    QVERIFY2(!loaded.contains("libQt6Network"), qPrintable(loaded));
}

#include "tst_cli.moc"
