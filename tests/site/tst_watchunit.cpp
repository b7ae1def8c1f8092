// The watcher's and the line server's service units as systemd reads them:
// systemd-analyze verify finds nothing to say, with the unit's program and its
// manual page where it looks; and their commands, with the example line file,
// read a board and serve it as the service manager would start them.
#include "support/BoardSimProcess.h"
#include "support/MissingPeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray readAll(const char *path)
{
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// KEY=VALUE lines, as Environment= and EnvironmentFile= give them.
void takeAssignments(const QString &text, QHash<QString, QString> &into)
{
    static const QRegularExpression assignment(QStringLiteral("([A-Z_]+)=(\\S*)"));
    for (auto it = assignment.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        into[m.captured(1)] = m.captured(2);
    }
}

// ExecStart of unit with the example line file's settings, the port aside, %i as
// line1 and /run/envpanel/ as runDir; the program first.
QStringList unitCommand(const char *unitPath, const QString &port, const QString &runDir)
{
    const QString unit = QString::fromUtf8(readAll(unitPath));
    QHash<QString, QString> settings;
    for (const QString &line : unit.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Environment=")))
            takeAssignments(line.mid(12), settings);
    }
    for (const QString &line : QString::fromUtf8(readAll(ENVPANEL_LINE_CONF)).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('#')))
            takeAssignments(line, settings);
    }
    if (!settings.contains(QStringLiteral("PORT")))
        return {};
    settings[QStringLiteral("PORT")] = port;
    const QRegularExpression execStart(QStringLiteral("^ExecStart=(.*)$"), QRegularExpression::MultilineOption);
    QString command = execStart.match(unit).captured(1);
    command.replace(QStringLiteral("%i"), QStringLiteral("line1"));
    command.replace(QStringLiteral("/run/envpanel/"), runDir + QLatin1Char('/'));
    // ${NAME} is one word, $NAME as many as it holds, none when empty.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        command.replace(QStringLiteral("${%1}").arg(it.key()), it.value());
        command.replace(QStringLiteral("$%1").arg(it.key()), it.value());
    }
    if (command.contains(QLatin1Char('$')))
        return {};
    return command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class TestWatchUnit : public QObject
{
    Q_OBJECT

private slots:
    void verify_data()
    {
        QTest::addColumn<QString>("unitPath");
        QTest::addColumn<QString>("instanceName");
        QTest::newRow("watcher") << QStringLiteral(ENVPANEL_WATCH_UNIT) << QStringLiteral("envpanel-watch@line1.service");
        QTest::newRow("server") << QStringLiteral(ENVPANEL_SERVE_UNIT) << QStringLiteral("envpanel-serve@line1.service");
    }

    void verify()
    {
        QFETCH(QString, unitPath);
        QFETCH(QString, instanceName);
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            ENVPANEL_SKIP_WITHOUT_PEER("systemd-analyze is not installed (package systemd)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile unit(unitPath);
        QVERIFY(unit.open(QIODevice::ReadOnly));
        // An instance of the template, with the program as built: verify checks
        // that the command exists.
        QByteArray text = unit.readAll();
        QVERIFY(text.contains("ExecStart=/usr/bin/envpanel-cli "));
        text.replace("ExecStart=/usr/bin/envpanel-cli ", "ExecStart=" ENVPANEL_CLI_PATH " ");
        QFile instance(dir.filePath(instanceName));
        QVERIFY(instance.open(QIODevice::WriteOnly));
        instance.write(text);
        instance.close();
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("man/man1")));
        QVERIFY(QFile::copy(QStringLiteral(ENVPANEL_CLI_MAN), dir.filePath(QStringLiteral("man/man1/envpanel-cli.1"))));

        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANPATH"), dir.filePath(QStringLiteral("man")));
        verify.setProcessEnvironment(env);
        verify.start(analyze, {QStringLiteral("verify"), instance.fileName()});
        QVERIFY(verify.waitForFinished(60000));
        const QString said = QString::fromUtf8(verify.readAll());
        QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0, qPrintable(said));
        QVERIFY2(said.trimmed().isEmpty(), qPrintable(said));
    }

    // ExecStart with the shipped example's settings (the port aside), %i as
    // line1 and /run/envpanel in a temporary folder: it reads the board and
    // writes the line's file; SIGTERM, as systemctl stop sends, ends it well.
    void commandReadsTheLine()
    {
        envpanel::BoardSimProcess board;
        QVERIFY2(board.start({QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")}),
                 qPrintable(board.errorString()));
        QTemporaryDir run;
        QVERIFY(run.isValid());
        QStringList arguments = unitCommand(ENVPANEL_WATCH_UNIT, board.devicePath(), run.path());
        QVERIFY2(arguments.contains(QStringLiteral("--address")), qPrintable(arguments.join(' ')));
        QCOMPARE(arguments.takeFirst(), QStringLiteral("/usr/bin/envpanel-cli"));

        QProcess watcher;
        watcher.start(QStringLiteral(ENVPANEL_CLI_PATH), arguments);
        const QString promFile = run.filePath(QStringLiteral("line1.prom"));
        const QString up = QStringLiteral("envpanel_up{port=\"%1\",address=\"1\"} 1").arg(board.devicePath());
        QTRY_VERIFY2_WITH_TIMEOUT(QString::fromUtf8(readAll(qPrintable(promFile))).contains(up),
                                  qPrintable(QString::fromUtf8(watcher.readAllStandardError())), 20000);
        // The example's lines for the journal: influx, under the port as given.
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += watcher.readAllStandardOutput())
                                     .contains(QStringLiteral("envpanel,port=%1,address=1 temperature=23.45,humidity=45.67,illuminance=100i,co2=450i ")
                                                   .arg(board.devicePath()).toUtf8()),
                                 20000);
        watcher.terminate();
        QVERIFY(watcher.waitForFinished(10000));
        QCOMPARE(watcher.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watcher.exitCode(), 0);
    }

    // The server's ExecStart the same way, on a free port instead of the
    // example's 502: mbpoll reads the board through it and the line's file is
    // written; SIGTERM ends it well.
    void serveCommandServesTheLine()
    {
        const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        QVERIFY2(!mbpoll.isEmpty(), "mbpoll is not installed");
        envpanel::BoardSimProcess board;
        QVERIFY2(board.start({QStringLiteral("--fixed"), QStringLiteral("0929,11D7,0064,01C2")}),
                 qPrintable(board.errorString()));
        QTemporaryDir run;
        QVERIFY(run.isValid());
        QStringList arguments = unitCommand(ENVPANEL_SERVE_UNIT, board.devicePath(), run.path());
        const qsizetype listen = arguments.indexOf(QStringLiteral("--listen"));
        QVERIFY2(listen > 0 && arguments.value(listen + 1) == QLatin1String("127.0.0.1:502"), qPrintable(arguments.join(' ')));
        arguments[listen + 1] = QStringLiteral("127.0.0.1:0");
        QCOMPARE(arguments.takeFirst(), QStringLiteral("/usr/bin/envpanel-cli"));

        QProcess server;
        server.setReadChannel(QProcess::StandardError);
        server.start(QStringLiteral(ENVPANEL_CLI_PATH), arguments);
        const QRegularExpression serving(QStringLiteral("on 127\\.0\\.0\\.1:(\\d+)\n"));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT(serving.match(QString::fromUtf8(said += server.readAllStandardError())).hasMatch(),
                                 10000);
        const QString port = serving.match(QString::fromUtf8(said)).captured(1);
        QProcess poll;
        poll.start(mbpoll, {QStringLiteral("-m"), QStringLiteral("tcp"), QStringLiteral("-a"), QStringLiteral("1"),
                            QStringLiteral("-r"), QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("4"),
                            QStringLiteral("-1"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port});
        QVERIFY(poll.waitForFinished(15000));
        const QString out = QString::fromUtf8(poll.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("[1]: \t2345\n[2]: \t4567\n[3]: \t100\n[4]: \t450\n")), qPrintable(out));
        const QString promFile = run.filePath(QStringLiteral("line1.prom"));
        QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(readAll(qPrintable(promFile))).contains("envpanel_requests_total{"),
                                 10000);
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWatchUnit)
#include "tst_watchunit.moc"
