// The window program ended by SIGTERM, SIGINT and SIGHUP, as a service manager,
// kill or a closed terminal ends it: it must close the port, whose lock file
// would otherwise lock others out of it (for good when left by root), and its
// log, and exit with status 0.
#include "support/BoardSimProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace envpanel;

namespace {

// Where QSerialPort leaves its lock file for device: the first of the system's
// lock folders it may write to, else the temporary folder.
QStringList lockFiles(const QString &device, const QString &temporaryFolder)
{
    const QString name = QStringLiteral("LCK..") + QFileInfo(device).canonicalFilePath().mid(5).replace('/', '_');
    QStringList found;
    for (const QString &folder : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), temporaryFolder}) {
        // /var/lock is often a link to /run/lock.
        const QString path = QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
        if (!path.isEmpty() && !found.contains(path))
            found << path;
    }
    return found;
}

// Whether process pid holds file open.
bool holdsOpen(qint64 pid, const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

} // namespace

class TestStopSignals : public QObject
{
    Q_OBJECT

private slots:
    void endsCleanly_data();
    void endsCleanly();
};

void TestStopSignals::endsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestStopSignals::endsCleanly()
{
    QFETCH(int, signal);
    const QString program = qEnvironmentVariable("ENVPANEL_WINDOW");
    QVERIFY2(!program.isEmpty(), "ENVPANEL_WINDOW is not set");
    QTemporaryDir dir;
    const QString comFolder = dir.filePath("com"), temporary = dir.filePath("tmp");
    QVERIFY(QDir().mkpath(comFolder) && QDir().mkpath(temporary));
    BoardSimProcess board;
    board.setComLink(comFolder, 1);
    QVERIFY2(board.start(), qPrintable(board.errorString()));

    // Start-up opens COM1; the log is opened at once.
    const QString log = dir.filePath("log.csv");
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ENVPANEL_COM_DIR", comFolder);
    environment.insert("TMPDIR", temporary);
    window.setProcessEnvironment(environment);
    window.start(program, {"--log", log});
    QVERIFY(window.waitForStarted(5000));
    const auto cleanup = qScopeGuard([&] { window.kill(); window.waitForFinished(3000); });
    QTRY_VERIFY_WITH_TIMEOUT(lockFiles(board.devicePath(), temporary).size() == 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(window.processId(), log), 10000);

    ::kill(pid_t(window.processId()), signal);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
    QCOMPARE(lockFiles(board.devicePath(), temporary), QStringList());
    // The log as it was left: its header, whole.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.startsWith("time,") && text.endsWith('\n'), text.constData());
}

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
