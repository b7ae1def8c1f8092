// The watcher's service unit as systemd reads it: systemd-analyze verify finds
// nothing to say, with the unit's program and its manual page where it looks;
// and its command, with the example line file, reads a board as the service
// manager would start it.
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

} // namespace

class TestWatchUnit : public QObject
{
    Q_OBJECT

private slots:
    void verify()
    {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            ENVPANEL_SKIP_WITHOUT_PEER("systemd-analyze is not installed (package systemd)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile unit(QStringLiteral(ENVPANEL_WATCH_UNIT));
        QVERIFY(unit.open(QIODevice::ReadOnly));
        // An instance of the template, with the program as built: verify checks
        // that the command exists.
        QByteArray text = unit.readAll();
        QVERIFY(text.contains("ExecStart=/usr/bin/envpanel-cli "));
        text.replace("ExecStart=/usr/bin/envpanel-cli ", "ExecStart=" ENVPANEL_CLI_PATH " ");
        QFile instance(dir.filePath(QStringLiteral("envpanel-watch@line1.service")));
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
        const QString unit = QString::fromUtf8(readAll(ENVPANEL_WATCH_UNIT));
        QHash<QString, QString> settings;
        for (const QString &line : unit.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Environment=")))
                takeAssignments(line.mid(12), settings);
        }
        for (const QString &line : QString::fromUtf8(readAll(ENVPANEL_LINE_CONF)).split(QLatin1Char('\n'))) {
            if (!line.startsWith(QLatin1Char('#')))
                takeAssignments(line, settings);
        }
        QVERIFY(settings.contains(QStringLiteral("PORT")) && settings.contains(QStringLiteral("ADDRESSES")));
        settings[QStringLiteral("PORT")] = board.devicePath();

        QTemporaryDir run;
        QVERIFY(run.isValid());
        const QRegularExpression execStart(QStringLiteral("^ExecStart=(.*)$"), QRegularExpression::MultilineOption);
        QString command = execStart.match(unit).captured(1);
        QVERIFY(!command.isEmpty());
        command.replace(QStringLiteral("%i"), QStringLiteral("line1"));
        command.replace(QStringLiteral("/run/envpanel/"), run.path() + QLatin1Char('/'));
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            command.replace(QStringLiteral("${%1}").arg(it.key()), it.value());
        QVERIFY2(!command.contains(QLatin1String("${")), qPrintable(command));
        QStringList arguments = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
};

QTEST_GUILESS_MAIN(TestWatchUnit)
#include "tst_watchunit.moc"
