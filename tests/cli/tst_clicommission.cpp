// envpanel-cli commission on a production line: the test is the worker, who
// plugs the next simulated board into the tests' bus when the program waits for
// one and takes it off when told to; the report is read back from the disk.
#include "support/BoardSimProcess.h"
#include "support/CsvRows.h"
#include "support/PtyBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

    // Reads what the program says and does it, until until() holds or the deadline.
    bool work(const std::function<bool()> &until, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!until()) {
            if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return until();
            out += QString::fromUtf8(process.readAllStandardOutput());
            const QStringList lines = out.split(QLatin1Char('\n'));
            for (; handled + 1 < lines.size(); ++handled) {
                const QString &line = lines[handled];
                if (line == QLatin1String("waiting for the next board") && plugged < qsizetype(boards.size()))
                    bus.attach(boards[std::size_t(plugged++)]->devicePath());
                else if (line.endsWith(QLatin1String("take it off")))
                    bus.detach(boards[std::size_t(plugged - 1)]->devicePath());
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

    const QStringList rows = csvRowsUnderHeader(report);
    QCOMPARE(rows.size(), results.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList cells = rows[i].split(',');
        QCOMPARE(cells.value(1), run.bus.devicePath());
        QCOMPARE(cells.value(2), QStringLiteral("1"));
        QCOMPARE(cells.value(3) + ',' + cells.last(), results[i]);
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

QTEST_GUILESS_MAIN(TestCliCommission)
#include "tst_clicommission.moc"
