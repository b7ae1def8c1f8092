// Modbus TCP both ways, against peers that are not ours, on 127.0.0.1: the
// CLI through a pymodbus server holding the board's registers, and serve in
// front of the simulated board read by mbpoll, collectd, a pymodbus client and
// clients that misbehave. Each peer is started and stopped by its test.
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/resource.h>

using namespace envpanel;

namespace {

// Debian's interpreter, which has Debian's pymodbus.
const QString python = QStringLiteral("/usr/bin/python3");
// A full path, because /usr/sbin is often not on an ordinary user's PATH and because the collectd
// test looks for the program with QFile::exists, which does not search PATH.
const QString collectd = QStringLiteral("/usr/sbin/collectd");
// 0929 11D7 0064 01C2: 23.45 °C, 45.67 %RH, 100 lx, 450 ppm; as registers 2345, 4567, 100, 450.
const QStringList fixedValues{"--fixed", "0929,11D7,0064,01C2"};
// Matches a time with exactly three digits of milliseconds and a numeric offset such as +01:00. A
// time written in another form would stay in the text and make two runs differ in normalised().
const QString timePattern = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
// A read of the four readings and the board's answer, under transaction 1, as the protocol lays them out.
const QByteArray readRequest = QByteArray::fromHex("000100000006010300000004");
// The length field 000B is 11: one byte each for unit, function and byte count, then eight bytes
// of data. With the six bytes before it the whole reply is 17 bytes.
const QByteArray readReply = QByteArray::fromHex("00010000000B010308092911D7006401C2");

// How one run of the CLI ended. finished is false when the run did not end by itself in time, and
// exitCode is -1 when the process crashed or was killed.
struct CliResult {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the CLI to its end and blocks meanwhile, so a peer living in this thread could not answer
// it. On a timeout the process is killed and waited for before its output is read, so what it
// printed until then is still returned.
CliResult runCli(const QStringList &arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(qEnvironmentVariable("ENVPANEL_CLI"), arguments);
    CliResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// ENVPANEL_TEST_SCRIPTS has to be defined as a string literal, since it is joined with the "/" at
// compile time.
QString script(const char *name)
{
    return QStringLiteral(ENVPANEL_TEST_SCRIPTS "/") + QLatin1String(name);
}

// Reads process's output until a line matches pattern; its first capture.
QString waitForLine(QProcess &process, const QRegularExpression &pattern, bool standardError, int timeoutMs = 10000)
{
    // Output arrives in pieces of any size, so everything read so far is kept and matched anew
    // each time round.
    QByteArray seen;
    // waitForReadyRead() below wakes only for the current read channel, so it must be the one the
    // line is expected on.
    process.setReadChannel(standardError ? QProcess::StandardError : QProcess::StandardOutput);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        seen += standardError ? process.readAllStandardError() : process.readAllStandardOutput();
        const auto match = pattern.match(QString::fromUtf8(seen));
        if (match.hasMatch())
            return match.captured(1);
        // Looked at only after the output has been read and matched, so a line printed just before
        // the process exits still counts.
        if (process.state() == QProcess::NotRunning)
            break;
        // Waits only for what is left of the deadline, so a process that keeps printing other
        // lines cannot stretch the timeout.
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return {};
}

// A process the test started, stopped with SIGTERM at the end of the test.
class Peer
{
public:
    // Runs when a test returns early from a failed check too. Locals are destroyed in reverse
    // order, so a Peer declared after the board or a temporary folder is stopped before those go.
    ~Peer() { stop(); }
    QProcess process;
    // May be called more than once: tests stop a peer early to settle its output, and the
    // destructor then finds it not running.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        // SIGTERM gets five seconds before the process is killed, so stopping takes at most about
        // eight.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// The pymodbus server; "" when it did not start.
QString startPymodbus(Peer &peer, const QStringList &arguments = {})
{
    peer.process.start(python, QStringList{script("board_server.py")} + arguments);
    // The newline is part of the pattern so that a number still arriving is not taken for the
    // port: "ready 50" does not match until the rest of "ready 5020" and its line end are there.
    return waitForLine(peer.process, QRegularExpression(QStringLiteral("ready (\\d+)\n")), false);
}

// envpanel-cli serve on a free port of 127.0.0.1 in front of port; its port, or "".
QString startServe(Peer &peer, const QString &port, const QStringList &arguments = {})
{
    // Listening on port 0 lets the system choose a free port, so runs side by side do not collide.
    // The port chosen is known only from the line serve prints.
    peer.process.start(qEnvironmentVariable("ENVPANEL_CLI"),
                       QStringList{"--port", port, "serve", "--listen", "0"} + arguments);
    // The comma or line end after the digits keeps a port number that has only partly arrived from
    // matching.
    return waitForLine(peer.process, QRegularExpression(QStringLiteral("serving .* on 127\\.0\\.0\\.1:(\\d+)[,\n]")),
                       true);
}

// What differs between two runs however right both are: the port's name, the
// times, the reply times.
QString normalised(QString text, const QString &port)
{
    // Replaces the whole name given to --port, so a device path and a modbus-tcp address both
    // become PORT.
    text.replace(port, QStringLiteral("PORT"));
    text.replace(QRegularExpression(timePattern), QStringLiteral("TIME"));
    // Only numbers with one decimal are replaced: "12.3 ms" becomes "N ms", while "50 ms" stays
    // and is compared.
    text.replace(QRegularExpression(QStringLiteral("\\d+\\.\\d ms")), QStringLiteral("N ms"));
    return text;
}

// The registers mbpoll printed, "2345 4567 100 450", of each poll in turn.
QStringList mbpollPolls(const QString &out)
{
    QStringList polls;
    QStringList current;
    // Picks out lines such as "[1]: 2345"; the other lines mbpoll prints are passed over.
    static const QRegularExpression value(QStringLiteral("^\\[(\\d+)\\]:\\s+(-?\\d+)$"));
    for (const QString &line : out.split('\n')) {
        const auto match = value.match(line.trimmed());
        if (match.hasMatch()) {
            // Register 1 opens a new poll, so the values gathered before it are complete. This
            // works only for polls that start at reference 1, as those in this file do.
            if (match.captured(1) == QLatin1String("1") && !current.isEmpty()) {
                polls << current.join(' ');
                current.clear();
            }
            current << match.captured(2);
        }
    }
    // No further register 1 follows the last poll, so it is added here, even if mbpoll was stopped
    // in the middle of it.
    if (!current.isEmpty())
        polls << current.join(' ');
    return polls;
}

// Whether the board's side of the line saw every request only after the reply
// to the one before: what went wrong, or "".
QString oneAtATime(const QList<PtyBus::Traffic> &traffic)
{
    // Bytes sent by the master since the board last spoke. The requests in question are 8 bytes
    // long, so a request seen as pieces of 3 and 5 is still one, while a second request before a
    // reply brings the count to 16.
    int requestBytes = 0;
    int replies = 0;
    for (const PtyBus::Traffic &t : traffic) {
        if (t.fromMaster) {
            requestBytes += int(t.bytes.size());
            if (requestBytes > 8)
                return QStringLiteral("a request came while the reply to the one before was due (after %1 replies)")
                        .arg(replies);
        } else if (requestBytes > 0) {
            // The first piece of a reply ends the wait and is counted; further pieces find
            // requestBytes at 0 and change nothing. Bytes from the board before any request are
            // passed over the same way.
            requestBytes = 0;
            ++replies;
        }
    }
    return {};
}

} // namespace

// The tests keep no state in the class: each starts its own board and peers as locals and can run
// alone. What they share is set up once in initTestCase(), the programs being there and the raised
// limit on open files.
class TestModbusTcp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientAsOverTheLine_data();
    void clientAsOverTheLine();
    void gatewayExceptions_data();
    void gatewayExceptions();
    void replyTakenUnderItsTransactionId();
    void lineBackAfterItWentAway();
    void mbpollThroughServe();
    void collectdAndCliReadTheSame();
    void twoClientsAtOnce();
    void misbehavingClients_data();
    void misbehavingClients();
    void writes_data();
    void writes();
};

void TestModbusTcp::initTestCase()
{
    // A failure in this function keeps QtTest from running any test, so a missing program shows
    // once here and not as a timeout in each test. An unset ENVPANEL_CLI fails here too.
    QVERIFY2(QFile::exists(qEnvironmentVariable("ENVPANEL_CLI")), "ENVPANEL_CLI names no program");
    QProcess probe;
    // Uses the interpreter that startPymodbus() uses, since another Python on the machine may have
    // other packages.
    probe.start(python, {"-c", "import pymodbus"});
    QVERIFY2(probe.waitForFinished(20000) && probe.exitCode() == 0, "Debian's python3-pymodbus is not installed");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(), "mbpoll is not installed");
    // A thousand connections at once, with room for the rest.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit as far as the hard one allows, up to 2048: with 1024 and 4096 it
    // becomes 2048, with a hard limit of 1500 it becomes 1500. Processes started later inherit it,
    // so serve has the room as well.
    if (files.rlim_cur < 2048 && files.rlim_max > files.rlim_cur) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2048);
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

void TestModbusTcp::clientAsOverTheLine_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("read") << QStringList{"read", "--count", "2", "--interval", "50"};
    QTest::newRow("read as csv") << QStringList{"read", "--format", "csv"};
    QTest::newRow("address") << QStringList{"address"};
    // The board is at address 1, so addresses 2 and 3 run into the timeout; 50 ms keeps those
    // waits short.
    QTest::newRow("scan") << QStringList{"--timeout", "50", "scan", "--from", "1", "--to", "3"};
    QTest::newRow("check") << QStringList{"check", "--count", "5"};
    // Both runs are meant to fail here, which compares the error text and the exit code and not
    // readings.
    QTest::newRow("read of a board not there") << QStringList{"--timeout", "50", "read", "--address", "2"};
}

void TestModbusTcp::clientAsOverTheLine()
{
    QFETCH(QStringList, command);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    // The run over the serial line is the reference; there is no expected text written down here,
    // so a change in the CLI's wording needs no change in this test.
    const CliResult serial = runCli(QStringList{"--port", sim.devicePath()} + command);
    QVERIFY(serial.finished);

    Peer server;
    const QString port = startPymodbus(server);
    QVERIFY2(!port.isEmpty(), "the pymodbus server did not start");
    // Serves both as the CLI's --port and as the text normalised() replaces, so it must be spelt
    // the same in both places.
    const QString address = "modbus-tcp://127.0.0.1:" + port;
    const CliResult tcp = runCli(QStringList{"--port", address} + command);
    QVERIFY(tcp.finished);

    QCOMPARE(normalised(tcp.out, address), normalised(serial.out, sim.devicePath()));
    QCOMPARE(normalised(tcp.err, address), normalised(serial.err, sim.devicePath()));
    QCOMPARE(tcp.exitCode, serial.exitCode);
    // Two runs that both printed nothing and exited with 0 would pass the comparisons above.
    QVERIFY2(!tcp.out.isEmpty() || tcp.exitCode != 0, "nothing was read");
}

void TestModbusTcp::gatewayExceptions_data()
{
    QTest::addColumn<bool>("lostPort");
    QTest::addColumn<QString>("message");
    // The CLI prints exception codes in decimal: 11 is 0B and 10 is 0A in the protocol.
    QTest::newRow("the target did not respond")
            << false << "envpanel-cli: address 2: the gateway answered with exception 11 (gateway target did not respond)\n";
    QTest::newRow("the path is unavailable")
            << true << "envpanel-cli: address 1: the gateway answered with exception 10 (gateway path unavailable)\n";
}

void TestModbusTcp::gatewayExceptions()
{
    QFETCH(bool, lostPort);
    QFETCH(QString, message);
    // pymodbus answers a unit it does not hold as a gateway does; serve answers
    // for a port that has gone away.
    BoardSimProcess sim;
    Peer server;
    QString port;
    QTemporaryDir dir;
    if (lostPort) {
        // Serve opens the board again under the name it was given. A pty's own
        // name is handed to the next pty made anywhere on the machine, often
        // another board, so serve is given a name of this test's own that
        // goes with the board.
        sim.setComLink(dir.path(), 1);
        QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
        port = startServe(server, sim.linkPath());
        // Comes after startServe(), which returns once serve has reported its port, so serve
        // starts with a board present and loses it afterwards.
        sim.stop();
        // With the link gone the name leads nowhere, so serve cannot open the port again and has
        // to report the path as unavailable.
        QVERIFY2(!QFileInfo(sim.linkPath()).isSymLink(), "the board left its link behind");
    } else {
        port = startPymodbus(server, {"--missing", "exception"});
    }
    QVERIFY2(!port.isEmpty(), "the server did not start");
    const CliResult result = runCli({"--port", "modbus-tcp://127.0.0.1:" + port, "--timeout", "2000", "read",
                                     "--address", lostPort ? "1" : "2"});
    QVERIFY(result.finished);
    // Only the first line of the error output is compared. section() drops the line end, so it is
    // put back to match the expected message.
    QCOMPARE(result.err.section('\n', 0, 0) + '\n', message);
    QCOMPARE(result.exitCode, 1);
}

// A gateway that answers every request twice: first under another transaction
// id with a reply of the same shape and other values, then under the request's
// own. Only the second is the answer.
void TestModbusTcp::replyTakenUnderItsTransactionId()
{
    // The gateway lives in this test's own thread, so its slots run only while the event loop
    // does.
    QTcpServer gateway;
    QVERIFY(gateway.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> sockets;
    QByteArray requests;
    connect(&gateway, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = gateway.nextPendingConnection();
        sockets << socket;
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            // TCP keeps no message boundaries, so bytes are collected until a whole request is
            // there. A read request is 12 bytes: 7 of header, then function, start and count.
            requests += socket->readAll();
            while (requests.size() >= 12) {
                const QByteArray request = requests.left(12);
                requests.remove(0, 12);
                // The id comes high byte first. Without the casts to quint8 a byte of 80 or more
                // would be sign-extended where char is signed and spoil the result.
                const quint16 id = quint16((quint8(request[0]) << 8) | quint8(request[1]));
                const auto idBytes = [](quint16 t) {
                    QByteArray bytes;
                    bytes.append(char(t >> 8)).append(char(t & 0xFF));
                    return bytes;
                };
                // The wrong reply goes first, so a client that took whatever came next would print
                // zeros. The cast lets id 65535 wrap to 0, which still differs from the request's
                // own.
                socket->write(idBytes(quint16(id + 1)) + QByteArray::fromHex("0000000B0103080000000000000000"));
                socket->write(idBytes(id) + QByteArray::fromHex("0000000B010308092911D7006401C2"));
            }
        });
    });

    QProcess cli;
    cli.start(qEnvironmentVariable("ENVPANEL_CLI"),
              {"--port", QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(gateway.serverPort()), "read", "--count", "3",
               "--interval", "0", "--format", "csv", "--quiet"});
    // Waits with the event loop running. QProcess::waitForFinished() would block this thread, and
    // the gateway above would never answer.
    QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 20000);
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    const QStringList rows = QString::fromUtf8(cli.readAllStandardOutput()).trimmed().split('\n');
    // A header line and the three readings asked for.
    QCOMPARE(rows.size(), 4);
    // The first column is the time and is cut off; the rest is the address and the four values,
    // 2345 showing as 23.45.
    for (qsizetype i = 1; i < rows.size(); ++i)
        QCOMPARE(rows[i].section(',', 1), QStringLiteral("1,23.45,45.67,100,450"));
}

// The board's device goes away and comes back under the same name: clients
// hear exception 0A meanwhile, and are answered by the board again once serve
// has opened it anew.
void TestModbusTcp::lineBackAfterItWentAway()
{
    QTemporaryDir dir;
    // Held by pointer so that the board can be destroyed in the middle of the test and a new one
    // made in its place.
    auto board = std::make_unique<BoardSimProcess>();
    board->setComLink(dir.path(), 1);
    QVERIFY2(board->start(fixedValues), qPrintable(board->errorString()));
    Peer serve;
    const QString port = startServe(serve, board->linkPath());
    QVERIFY2(!port.isEmpty(), "serve did not start");

    Peer reader;
    reader.process.setReadChannel(QProcess::StandardError);
    // The reader has to outlive the outage: one and the same client must see the readings, the
    // exception and the recovery, so it is started with --count 0 and stopped by its Peer.
    reader.process.start(qEnvironmentVariable("ENVPANEL_CLI"),
                         {"--port", "modbus-tcp://127.0.0.1:" + port, "--timeout", "1000", "read", "--count", "0",
                          "--interval", "200", "--format", "csv"});
    QByteArray err;
    QByteArray out;
    // The macro evaluates this expression again and again; adding to out keeps a row that arrives
    // in two pieces from being missed.
    QTRY_VERIFY2_WITH_TIMEOUT((out += reader.process.readAllStandardOutput()).contains(",1,23.45,45.67,100,450"),
                              reader.process.readAllStandardError().constData(), 10000);
    // Kept before the board is destroyed, to check below that the new board appears under the same
    // name. Serve knows only that name.
    const QString link = board->linkPath();
    board.reset();
    QTRY_VERIFY_WITH_TIMEOUT((err += reader.process.readAllStandardError())
                                     .contains("envpanel-cli: address 1: the gateway answered with exception 10 "
                                               "(gateway path unavailable)\n"),
                             10000);
    board = std::make_unique<BoardSimProcess>();
    board->setComLink(dir.path(), 1);
    QVERIFY2(board->start(fixedValues), qPrintable(board->errorString()));
    QCOMPARE(board->linkPath(), link);
    QTRY_VERIFY_WITH_TIMEOUT((err += reader.process.readAllStandardError()).contains("envpanel-cli: address 1: answers again\n"),
                             15000);
}

void TestModbusTcp::mbpollThroughServe()
{
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    const QString promFile = dir.filePath("envpanel.prom");
    Peer serve;
    // serve is given a file for its metrics as well, so one poll checks both the answer and the
    // count kept of it.
    const QString port = startServe(serve, sim.devicePath(), {"--prom-file", promFile});
    QVERIFY2(!port.isEmpty(), "serve did not start");

    QProcess mbpoll;
    // mbpoll counts references from 1, so -r 1 is register 0 on the wire. The -1 makes it poll
    // once, which the count of exactly 1 below relies on.
    mbpoll.start("mbpoll", {"-m", "tcp", "-a", "1", "-r", "1", "-c", "4", "-1", "127.0.0.1", "-p", port});
    QVERIFY(mbpoll.waitForFinished(15000));
    QCOMPARE(mbpoll.exitCode(), 0);
    QCOMPARE(mbpollPolls(QString::fromUtf8(mbpoll.readAllStandardOutput())), QStringList{"2345 4567 100 450"});

    // The line's health for the site, as the record counted the request.
    const QRegularExpression requests(QStringLiteral("^envpanel_requests_total\\{[^}]*address=\"1\"[^}]*\\} 1$"),
                                      QRegularExpression::MultilineOption);
    // Serve writes the file in its own time, so a file that is missing or still without the count
    // only means trying again, for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile file(promFile);
                return file.open(QIODevice::ReadOnly) && requests.match(QString::fromUtf8(file.readAll())).hasMatch();
            }(),
            10000);
}

void TestModbusTcp::collectdAndCliReadTheSame()
{
    if (!QFile::exists(collectd))
        QFAIL("collectd-core is not installed");
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    Peer serve;
    const QString port = startServe(serve, sim.devicePath());
    QVERIFY2(!port.isEmpty(), "serve did not start");

    QTemporaryDir dir;
    const QStringList quantities{"temperature", "humidity", "illuminance", "co2"};
    QString data;
    QString collect;
    // RegisterBase is the address on the wire, so the four quantities are at 0 to 3, where mbpoll
    // calls them 1 to 4.
    for (int i = 0; i < quantities.size(); ++i) {
        data += QStringLiteral("  <Data \"%1\">\n    RegisterBase %2\n    RegisterType Uint16\n"
                               "    RegisterCmd ReadHolding\n    Type gauge\n    Instance \"%1\"\n  </Data>\n")
                        .arg(quantities[i]).arg(i);
        collect += QStringLiteral("      Collect \"%1\"\n").arg(quantities[i]);
    }
    QFile config(dir.filePath("collectd.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The four texts are put in by one call of arg(), in a single pass, so a percent sign inside
    // one of them is not taken for a placeholder.
    config.write(QStringLiteral("Hostname \"envpanel-test\"\nFQDNLookup false\nBaseDir \"%1\"\nPIDFile \"%1/collectd.pid\"\n"
                                "TypesDB \"/usr/share/collectd/types.db\"\nInterval 1\n"
                                "LoadPlugin modbus\nLoadPlugin csv\n"
                                "<Plugin csv>\n  DataDir \"%1/csv\"\n  StoreRates false\n</Plugin>\n"
                                "<Plugin modbus>\n%2"
                                "  <Host \"board\">\n    Address \"127.0.0.1\"\n    Port \"%3\"\n    Interval 1\n"
                                "    <Slave 1>\n      Instance \"board1\"\n%4    </Slave>\n  </Host>\n</Plugin>\n")
                         .arg(dir.path(), data, port, collect).toUtf8());
    // Writes out what is buffered before collectd reads the file.
    config.close();
    // Declared after dir, so collectd is stopped before the folder it writes to is removed.
    Peer collector;
    // With -f collectd stays in the foreground, so the process held here is the daemon itself and
    // SIGTERM reaches it.
    collector.process.start(collectd, {"-f", "-C", config.fileName()});

    // collectd's csv files: the last value each quantity got.
    const auto collected = [&] {
        // Gives an empty list until every quantity has a file with a row of data, so the
        // comparison below is tried again while collectd is starting.
        QStringList values;
        for (const QString &quantity : quantities) {
            const QDir folder(dir.filePath("csv/board/modbus-board1"));
            const QStringList files = folder.entryList({"gauge-" + quantity + "-*"}, QDir::Files);
            QFile file(folder.filePath(files.value(0)));
            if (files.isEmpty() || !file.open(QIODevice::ReadOnly))
                return QStringList{};
            const QStringList rows = QString::fromUtf8(file.readAll()).trimmed().split('\n');
            // A single row is just the column heading.
            if (rows.size() < 2)
                return QStringList{};
            // Going through a double drops trailing zeros: 2345.000000 becomes 2345.
            values << QString::number(rows.last().section(',', 1).toDouble());
        }
        return values;
    };
    QTRY_COMPARE_WITH_TIMEOUT(collected(), (QStringList{"2345", "4567", "100", "450"}), 20000);

    // The same four through the CLI, in the board's units.
    const CliResult cli = runCli({"--port", "modbus-tcp://127.0.0.1:" + port, "read", "--format", "csv"});
    QCOMPARE(cli.exitCode, 0);
    // The second line is the reading, after the header; the time in its first column is cut off.
    QCOMPARE(cli.out.section('\n', 1, 1).section(',', 1), QStringLiteral("1,23.45,45.67,100,450"));
}

void TestModbusTcp::twoClientsAtOnce()
{
    // A bounded run here; the soak runs it for 30 s.
    const int seconds = qEnvironmentVariableIsSet("ENVPANEL_SHARED_LINE_SECONDS")
            ? qEnvironmentVariableIntValue("ENVPANEL_SHARED_LINE_SECONDS") : 5;
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    // Sits between serve and the board and records what passes, which is how the test sees the
    // order of requests on the line.
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());
    Peer serve;
    const QString port = startServe(serve, bus.devicePath());
    QVERIFY2(!port.isEmpty(), "serve did not start");

    // Different registers each, so that an answer under the other's transaction id shows.
    QTemporaryDir dir;
    Peer mbpoll;
    // Goes to a file because nobody reads mbpoll's output while the test waits for the other
    // client; a full pipe would stall it.
    mbpoll.process.setStandardOutputFile(dir.filePath("mbpoll.out"));
    mbpoll.process.start("mbpoll", {"-m", "tcp", "-a", "1", "-r", "1", "-c", "4", "-l", "11", "127.0.0.1", "-p", port});
    QProcess client;
    // Reads registers 2 and 3 only, so its answer, 100 and 450, differs from mbpoll's four values
    // in length as well as content.
    client.start(python, {script("poll_client.py"), "--port", port, "--seconds", QString::number(seconds),
                          "--start", "2", "--expect", "100,450"});
    QVERIFY(client.waitForFinished((seconds + 30) * 1000));
    mbpoll.stop();
    const QString clientOut = QString::fromUtf8(client.readAllStandardOutput());
    QVERIFY2(client.exitCode() == 0, qPrintable(clientOut + client.readAllStandardError()));

    QFile mbpollFile(dir.filePath("mbpoll.out"));
    QVERIFY(mbpollFile.open(QIODevice::ReadOnly));
    const QString mbpollOut = QString::fromUtf8(mbpollFile.readAll());
    const QStringList polls = mbpollPolls(mbpollOut);
    // Shows that mbpoll really was polling alongside the other client; without it a run with
    // hardly any polls would pass.
    QVERIFY2(polls.size() > 10, qPrintable(mbpollOut.right(2000)));
    // The last may have been cut short by the stop.
    for (qsizetype i = 0; i + 1 < polls.size(); ++i)
        QCOMPARE(polls[i], QStringLiteral("2345 4567 100 450"));
    QVERIFY2(!mbpollOut.contains("failed"), qPrintable(mbpollOut.right(2000)));
    // Ends the traffic before it is examined, so the record is no longer growing.
    serve.stop();
    const QString why = oneAtATime(bus.traffic());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    qInfo("%s, mbpoll %d polls, %lld requests on the line", qPrintable(clientOut.trimmed()), int(polls.size()),
          qlonglong(bus.requests().size()));
}

void TestModbusTcp::misbehavingClients_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("connections");
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 1;
    // The header announces 65535 bytes, though a Modbus TCP frame has at most 254 after its length
    // field, so the length alone shows it to be wrong.
    QTest::newRow("a length of 65535") << QByteArray::fromHex("00010000FFFF01") << 1;
    // A length of 6 makes a frame of 12 bytes, of which 10 are sent; the last two never come.
    QTest::newRow("half a frame, then nothing") << QByteArray::fromHex("00010000000601030000") << 1;
    QTest::newRow("a thousand connections") << QByteArray() << 1000;
}

void TestModbusTcp::misbehavingClients()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, connections);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    Peer serve;
    const QString port = startServe(serve, sim.devicePath());
    QVERIFY2(!port.isEmpty(), "serve did not start");

    // A client that behaves, connected before the others come.
    QTcpSocket good;
    good.connectToHost("127.0.0.1", quint16(port.toInt()));
    QVERIFY(good.waitForConnected(5000));

    // All connections are begun before any is waited for, as connectToHost() does not block, so
    // they reach serve close together.
    std::vector<std::unique_ptr<QTcpSocket>> bad;
    for (int i = 0; i < connections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost("127.0.0.1", quint16(port.toInt()));
        bad.push_back(std::move(socket));
    }
    for (auto &socket : bad) {
        // A connection that serve has already closed again is as good as one still open at this
        // point; how many stay is checked below.
        QVERIFY(socket->waitForConnected(5000) || socket->state() == QAbstractSocket::UnconnectedState);
        if (!sent.isEmpty())
            socket->write(sent);
    }
    // All but the clients the server keeps are closed; one that sent something, at once or
    // once its frame is overdue.
    const int kept = sent.isEmpty() ? 16 - 1 : 0;
    const auto open = [&] {
        int n = 0;
        for (auto &socket : bad) {
            // No event loop runs for these sockets inside the count; this call, without waiting,
            // lets each notice that the other side has closed.
            socket->waitForReadyRead(0);
            if (socket->state() == QAbstractSocket::ConnectedState)
                ++n;
        }
        return n;
    };
    // Of the thousand silent connections 15 stay open, as the one that behaves takes the sixteenth
    // place, and 985 are closed. In the other rows the single bad client has to go.
    QTRY_COMPARE_WITH_TIMEOUT(open(), kept, 15000);

    // The other client is served on.
    good.write(readRequest);
    QByteArray reply;
    QTRY_VERIFY_WITH_TIMEOUT((reply += good.readAll()).size() >= readReply.size(), 5000);
    QCOMPARE(reply.toHex(' '), readReply.toHex(' '));
}

void TestModbusTcp::writes_data()
{
    QTest::addColumn<QStringList>("serveOptions");
    QTest::addColumn<QStringList>("mbpoll");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("onLine");

    // The value to write must stay last in both lists, since writes() takes it off the end.
    const QStringList registerWrite{"-t", "4", "-r", "1", "1234"};
    const QStringList coilWrite{"-t", "0", "-r", "1", "1"};
    QTest::newRow("register write, reads only") << QStringList{} << registerWrite << 1 << "Illegal function" << "";
    QTest::newRow("coil write, reads only") << QStringList{} << coilWrite << 1 << "Illegal function" << "";
    // The request expected on the line: address 1, function 05, coil 0, FF00 for on, then the two
    // bytes of CRC. mbpoll's reference 1 is coil 0 there.
    QTest::newRow("coil write, writes allowed") << QStringList{"--allow-write"} << coilWrite << 0
                                                << "Written 1 references." << "01 05 00 00 ff 00 8c 3a";
}

void TestModbusTcp::writes()
{
    QFETCH(QStringList, serveOptions);
    QFETCH(QStringList, mbpoll);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QString, onLine);
    BoardSimProcess sim;
    QVERIFY2(sim.start(fixedValues), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());
    Peer serve;
    const QString port = startServe(serve, bus.devicePath(), serveOptions);
    QVERIFY2(!port.isEmpty(), "serve did not start");

    QProcess process;
    process.start("mbpoll", QStringList{"-m", "tcp", "-a", "1", "-1"} + mbpoll.mid(0, mbpoll.size() - 1)
                                    + QStringList{"127.0.0.1", "-p", port, mbpoll.last()});
    QVERIFY(process.waitForFinished(15000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(out.contains(printed), qPrintable(out));
    // Only success or failure is compared, not the exact code.
    QCOMPARE(process.exitCode() == 0, exitCode == 0);
    serve.stop();
    QStringList written;
    for (const QByteArray &request : bus.requests())
        written << QString::fromLatin1(request.toHex(' '));
    // A refused write expects an empty text, so serve must have sent nothing at all on the line,
    // neither the write nor a request of its own.
    QCOMPARE(written.join(" | "), onLine);
}

// Needs no display, yet gives the tests the event loop that their sockets and processes use.
QTEST_GUILESS_MAIN(TestModbusTcp)
#include "tst_modbustcp.moc"
