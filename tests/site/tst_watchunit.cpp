// The watcher's service unit as systemd reads it: systemd-analyze verify finds
// nothing to say, with the unit's program and its manual page where it looks.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestWatchUnit : public QObject
{
    Q_OBJECT

private slots:
    void verify()
    {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed (package systemd)");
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
};

QTEST_GUILESS_MAIN(TestWatchUnit)
#include "tst_watchunit.moc"
