// envpanel-cli commission on a production line: the test is the worker, who
// plugs the next simulated board into the tests' bus when the program waits for
// one and takes it off when told to; the report is read back from the disk.
#include "support/BoardSimProcess.h"
#include "support/CsvRows.h"
#include "support/PtyBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMultiMap>
#include <QRandomGenerator>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

using namespace envpanel;

namespace {

QString cliProgram()
{
    return qEnvironmentVariable("ENVPANEL_CLI");
}

// The program and the worker beside it.
struct Run {
    PtyBus bus;
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    QProcess process;
    QString out;
    qsizetype plugged = 0;
    qsizetype handled = 0; // lines of out acted on
    bool boardOn = false;  // one is plugged in and not yet taken off

    bool makeBoards(const QList<QStringList> &arguments)
    {
        for (const QStringList &args : arguments) {
            boards.push_back(std::make_unique<BoardSimProcess>());
            if (!boards.back()->start(args))
                return false;
        }
        bus.setCollisions(true);
        return bus.start();
    }

    // Reads what the program says and does it, until until() holds or the
    // deadline; until() may watch the line too, so it is asked at least every 20 ms.
    bool work(const std::function<bool()> &until, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!until()) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return until();
            if (!process.waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 20))))
                continue;
            out += QString::fromUtf8(process.readAllStandardOutput());
            const QStringList lines = out.split(QLatin1Char('\n'));
            for (; handled + 1 < lines.size(); ++handled) {
                const QString &line = lines[handled];
                // A run started again says it waits while the board it left is still on.
                if (line == QLatin1String("waiting for the next board") && plugged < qsizetype(boards.size())
                    && !boardOn) {
                    bus.attach(boards[std::size_t(plugged++)]->devicePath());
                    boardOn = true;
                } else if (line.endsWith(QLatin1String("take it off"))) {
                    bus.detach(boards[std::size_t(plugged - 1)]->devicePath());
                    boardOn = false;
                }
            }
        }
        return true;
    }

    int linesEndingWith(const QString &tail) const
    {
        int n = 0;
        for (const QString &line : out.split(QLatin1Char('\n')))
            n += line.endsWith(tail);
        return n;
    }
};

// The address the one board on the bus answers the read at 250 with, as
// another run of the program finds it; 0 when none answers.
int addressOnTheLine(const QString &port)
{
    QProcess process;
    process.start(cliProgram(), {"--port", port, "address"});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning("%s", process.readAllStandardError().constData());
        return 0;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toInt();
}

// Each address the report's rows give as the new one, with the results.
QMultiMap<int, QString> reportResults(const QString &path)
{
    QMultiMap<int, QString> results;
    for (const QString &row : csvRowsUnderHeader(path)) {
        const QStringList cells = row.split(',');
        results.insert(cells.value(3).toInt(), cells.last());
    }
    return results;
}

} // namespace

class TestCliCommission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boardsOneAfterAnother_data();
    void boardsOneAfterAnother();
    void twoBoardsAtOnceAreNotAddressed();
    void reportThatCannotBeWritten();
    void killedAtEveryStep_data();
    void killedAtEveryStep();
    void tenBoardsThroughKillsAndRestarts();
    void killedAfterFindingABoardAtTheNextAddress_data();
    void killedAfterFindingABoardAtTheNextAddress();
};

void TestCliCommission::initTestCase()
{
    QVERIFY2(!cliProgram().isEmpty(), "ENVPANEL_CLI is not set");
}

void TestCliCommission::boardsOneAfterAnother_data()
{
    QTest::addColumn<QList<bool>>("keepsAddress"); // a board that neither answers a change nor takes it
    QTest::addColumn<QStringList>("results");      // each row's new address and result
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");

    QStringList ten;
    for (int a = 11; a <= 20; ++a)
        ten << QStringLiteral("%1,ok").arg(a);
    QTest::newRow("ten boards at 1 get 11 to 20")
        << QList<bool>(10, false) << ten << 0 << QStringLiteral("10 done, 0 failed, next address 21");
    QTest::newRow("a board that stays at 1 fails and leaves 12 for the next")
        << QList<bool>{false, true, false}
        << QStringList{"11,ok", "12,confirm: the board still answers at 1 instead of 12", "12,ok"} << 1
        << QStringLiteral("2 done, 1 failed, next address 13");
}

void TestCliCommission::boardsOneAfterAnother()
{
    QFETCH(QList<bool>, keepsAddress);
    QFETCH(QStringList, results);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);

    Run run;
    QList<QStringList> arguments;
    for (const bool keeps : keepsAddress) {
        QStringList args{"--address", "1"};
        if (keeps)
            args << "--keep-address";
        arguments << args;
    }
    QVERIFY(run.makeBoards(arguments));
    QTemporaryDir dir;
    const QString report = dir.filePath("boards.csv");
    run.process.start(cliProgram(), {"--port", run.bus.devicePath(), "commission", "--first", "11", "--report", report});
    QVERIFY(run.process.waitForStarted(5000));
    const int boards = int(keepsAddress.size());
    QVERIFY2(run.work([&] { return run.linesEndingWith("take it off") == boards
                                   && run.out.endsWith("waiting for the next board\n"); },
                      90000),
             qPrintable(run.out));

    ::kill(pid_t(run.process.processId()), SIGINT);
    QVERIFY(run.process.waitForFinished(5000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(run.process.readAllStandardError()),
             "envpanel-cli: commission: " + summary + "\n");

    // Each board's "sent" row before its change, then its own.
    const QStringList rows = csvRowsUnderHeader(report);
    QCOMPARE(rows.size(), 2 * results.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList cells = rows[i].split(',');
        const QString result = results[i / 2];
        QCOMPARE(cells.value(1), run.bus.devicePath());
        QCOMPARE(cells.value(2), QStringLiteral("1"));
        if (i % 2 == 0)
            QCOMPARE(cells.value(3) + ',' + cells.last(), result.section(',', 0, 0) + ",sent");
        else
            QCOMPARE(cells.value(3) + ',' + cells.last(), result);
        if (cells.last() == QLatin1String("ok"))
            QCOMPARE(cells.value(4), QStringLiteral("EPB-4 V1.03"));
    }
}

void TestCliCommission::twoBoardsAtOnceAreNotAddressed()
{
    Run run;
    QVERIFY(run.makeBoards({{"--address", "1"}, {"--address", "1"}}));
    QVERIFY(run.bus.attach(run.boards[0]->devicePath()));
    QVERIFY(run.bus.attach(run.boards[1]->devicePath()));
    run.plugged = 2;
    run.boardOn = true;
    QTemporaryDir dir;
    run.process.start(cliProgram(),
                      {"--port", run.bus.devicePath(), "commission", "--first", "11", "--report", dir.filePath("r.csv")});
    QVERIFY(run.process.waitForStarted(5000));
    QVERIFY2(run.work([&] { return run.out.contains("more than one board answers: leave only one on the line"); },
                      20000),
             qPrintable(run.out));
    // Asked again and again, nothing written to either board.
    const qsizetype asked = run.bus.requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(run.bus.requests().size() >= asked + 4, 10000);
    for (const QByteArray &request : run.bus.requests())
        QVERIFY2(request.at(1) == 0x03, request.toHex(' ').constData());

    // One taken off: the other gets 11.
    QVERIFY(run.bus.detach(run.boards[1]->devicePath()));
    run.plugged = 1;
    QVERIFY2(run.work([&] { return run.out.contains("1 -> 11: ok"); }, 20000), qPrintable(run.out));
    run.process.kill();
    run.process.waitForFinished(3000);
}

void TestCliCommission::reportThatCannotBeWritten()
{
    PtyBus bus;
    QVERIFY(bus.start());
    QTemporaryDir dir;
    // A folder is no file to append to, for root too.
    QProcess process;
    process.start(cliProgram(), {"--port", bus.devicePath(), "commission", "--first", "11", "--report", dir.path()});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 4);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("envpanel-cli: %1: %2\n").arg(dir.path(), QString::fromLocal8Bit(std::strerror(EISDIR))));
    QVERIFY(bus.requests().isEmpty());
}

void TestCliCommission::killedAtEveryStep_data()
{
    // The requests of one board, and the run killed as soon as the line has
    // carried the one named.
    QTest::addColumn<int>("request");
    const char *steps[] = {"the address read that finds it", "the read at its old address", "the change",
                           "the read-back", "the values at the new address", "the device information",
                           "the first read while it is taken off"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(steps[i]) << i + 1;
}

void TestCliCommission::killedAtEveryStep()
{
    QFETCH(int, request);
    Run run;
    QVERIFY(run.makeBoards({{"--address", "1"}, {"--address", "1"}}));
    QVERIFY(run.bus.attach(run.boards[0]->devicePath()));
    QTemporaryDir dir;
    const QString report = dir.filePath("boards.csv");
    const QStringList arguments{"--port", run.bus.devicePath(), "commission", "--first", "11", "--report", report};
    run.process.start(cliProgram(), arguments);
    QVERIFY(run.process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(run.bus.requests().size() >= request, 20000);
    ::kill(pid_t(run.process.processId()), SIGKILL);
    QVERIFY(run.process.waitForFinished(5000));
    run.bus.releaseExclusive();

    // A board that moved is in the report at its new address.
    const int moved = addressOnTheLine(run.bus.devicePath());
    QVERIFY(moved != 0);
    const QMultiMap<int, QString> results = reportResults(report);
    if (moved != 1)
        QVERIFY2(results.values(moved).contains("ok") || results.values(moved).contains("sent"),
                 qPrintable(QStringLiteral("at %1; report: %2").arg(moved).arg(QStringList(results.values()).join(' '))));

    // The next board, on a run started again with the same report, gets another address.
    QVERIFY(run.bus.detach(run.boards[0]->devicePath()));
    QVERIFY(run.bus.attach(run.boards[1]->devicePath()));
    QProcess again;
    again.start(cliProgram(), arguments);
    QVERIFY(again.waitForStarted(5000));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!out.contains("take it off") && again.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        out += again.readAllStandardOutput();
    again.kill();
    again.waitForFinished(3000);
    run.bus.releaseExclusive();
    QVERIFY2(out.contains("1 -> "), out.constData());
    const int second = addressOnTheLine(run.bus.devicePath());
    QVERIFY2(second != 1 && second != moved, out.constData());
    QVERIFY(reportResults(report).values(second).contains("ok"));
}

void TestCliCommission::tenBoardsThroughKillsAndRestarts()
{
    // Ten boards at 1, the program killed at random points of the line's
    // traffic and started again on the same report until all ten are off.
    Run run;
    QList<QStringList> arguments;
    for (int i = 0; i < 10; ++i)
        arguments << QStringList{"--address", "1"};
    QVERIFY(run.makeBoards(arguments));
    QTemporaryDir dir;
    const QString report = dir.filePath("boards.csv");
    QRandomGenerator random(27);
    int runs = 0;
    const auto allOff = [&] { return run.plugged == 10 && run.linesEndingWith("take it off") >= 1
                                  && run.out.endsWith("waiting for the next board\n"); };
    int takenOff = 0;
    while (runs < 40) {
        ++runs;
        run.out.clear();
        run.handled = 0;
        run.process.start(cliProgram(), {"--port", run.bus.devicePath(), "commission", "--first", "11", "--report", report});
        QVERIFY(run.process.waitForStarted(5000));
        const qsizetype killAt = run.bus.requests().size() + 1 + random.bounded(12);
        const bool last = run.work([&] { return run.bus.requests().size() >= killAt || (takenOff + run.linesEndingWith("take it off") == 10 && allOff()); },
                                   20000);
        QVERIFY2(last, qPrintable(run.out));
        takenOff += run.linesEndingWith("take it off");
        ::kill(pid_t(run.process.processId()), SIGKILL);
        QVERIFY(run.process.waitForFinished(5000));
        run.bus.releaseExclusive();
        if (takenOff >= 10 && run.plugged == 10 && run.out.endsWith("waiting for the next board\n"))
            break;
    }
    QVERIFY2(takenOff >= 10, qPrintable(QStringLiteral("%1 runs").arg(runs)));

    // Every board alone on the line: ten addresses, each one the report holds.
    const QMultiMap<int, QString> results = reportResults(report);
    QSet<int> addresses;
    for (const auto &board : run.boards)
        run.bus.detach(board->devicePath());
    for (const auto &board : run.boards) {
        QVERIFY(run.bus.attach(board->devicePath()));
        const int address = addressOnTheLine(run.bus.devicePath());
        QVERIFY(run.bus.detach(board->devicePath()));
        QVERIFY2(address >= 11, qPrintable(QString::number(address)));
        QVERIFY2(results.values(address).contains("ok") || results.values(address).contains("sent"),
                 qPrintable(QString::number(address)));
        addresses.insert(address);
    }
    QCOMPARE(addresses.size(), 10);
}

void TestCliCommission::killedAfterFindingABoardAtTheNextAddress_data()
{
    // A board already at 11 (another station's, or one given 11 earlier) is
    // only confirmed; the run is killed as soon as the line has carried the
    // request named, and the board goes back where it came from.
    QTest::addColumn<int>("request");
    const char *steps[] = {"the read-back", "the values at 11", "the device information",
                           "the first read while it is taken off"};
    for (int i = 0; i < 4; ++i)
        QTest::newRow(steps[i]) << i + 3;
}

void TestCliCommission::killedAfterFindingABoardAtTheNextAddress()
{
    QFETCH(int, request);
    Run run;
    QVERIFY(run.makeBoards({{"--address", "11"}, {"--address", "1"}}));
    QVERIFY(run.bus.attach(run.boards[0]->devicePath()));
    QTemporaryDir dir;
    const QString report = dir.filePath("boards.csv");
    const QStringList arguments{"--port", run.bus.devicePath(), "commission", "--first", "11", "--report", report};
    run.process.start(cliProgram(), arguments);
    QVERIFY(run.process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(run.bus.requests().size() >= request, 20000);
    ::kill(pid_t(run.process.processId()), SIGKILL);
    QVERIFY(run.process.waitForFinished(5000));
    run.bus.releaseExclusive();
    for (const QByteArray &sent : run.bus.requests())
        QVERIFY2(sent.at(1) != 0x06, sent.toHex(' ').constData());
    QVERIFY(run.bus.detach(run.boards[0]->devicePath()));

    // Started again with the next board, at the factory address, alone on the line.
    QVERIFY(run.bus.attach(run.boards[1]->devicePath()));
    QProcess again;
    again.start(cliProgram(), arguments);
    QVERIFY(again.waitForStarted(5000));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    while (!out.contains("take it off") && again.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        out += again.readAllStandardOutput();
    again.kill();
    again.waitForFinished(3000);
    run.bus.releaseExclusive();
    QVERIFY2(out.contains("1 -> 12: ok"), out.constData());
    QCOMPARE(addressOnTheLine(run.bus.devicePath()), 12);
}

QTEST_GUILESS_MAIN(TestCliCommission)
#include "tst_clicommission.moc"
