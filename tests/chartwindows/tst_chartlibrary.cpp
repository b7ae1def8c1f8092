// The window program itself opens the trend window and 通信诊断 from the chart
// library it loads at their first opening (here, asked for on the command
// line); without the library it says so and goes on with its main window, and
// asked for neither it starts without Qt Charts.
#include "support/BoardSimProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace envpanel;

class TestChartLibrary : public QObject
{
    Q_OBJECT

private slots:
    void opensChartWindows_data();
    void opensChartWindows();
};

void TestChartLibrary::opensChartWindows_data()
{
    QTest::addColumn<bool>("alone");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("said");

    const QString main = QStringLiteral("PV5937K温湿度光照度及二氧化碳看板");
    const QStringList both{QStringLiteral("--trend"), QStringLiteral("--diagnostics")};
    const QString charts = QStringLiteral("Qt Charts loaded");
    QTest::newRow("beside its library")
            << false << both << QStringList{main, QStringLiteral("趋势记录"), QStringLiteral("通信诊断"), charts}
            << QString();
    QTest::newRow("without it") << true << both << QStringList{main}
                                << QStringLiteral("envpanel: the chart windows cannot be loaded: no ");
    QTest::newRow("neither asked for") << false << QStringList() << QStringList{main} << QString();
}

void TestChartLibrary::opensChartWindows()
{
    QFETCH(bool, alone);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shown);
    QFETCH(QString, said);

    QString program = qEnvironmentVariable("ENVPANEL_WINDOW");
    const QString probe = qEnvironmentVariable("ENVPANEL_SHOWN_WINDOWS_PROBE");
    QVERIFY2(!program.isEmpty() && !probe.isEmpty(), "ENVPANEL_WINDOW or ENVPANEL_SHOWN_WINDOWS_PROBE is not set");
    QTemporaryDir dir;
    const QString comFolder = dir.filePath("com");
    QVERIFY(QDir().mkpath(comFolder));
    if (alone) {
        // The program and its settings in a folder of their own.
        const QString bin = dir.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        const QString copy = bin + "/envpanel";
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(QFile::copy(QFileInfo(program).dir().filePath("comm.set"), bin + "/comm.set"));
        program = copy;
    }
    BoardSimProcess board;
    board.setComLink(comFolder, 1);
    QVERIFY2(board.start(), qPrintable(board.errorString()));

    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ENVPANEL_COM_DIR", comFolder);
    environment.insert("LD_PRELOAD", probe);
    // In the sanitizer build the preloaded probe comes before the sanitizer's
    // runtime, which would refuse to start the program.
    const QString asanOptions = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asanOptions.isEmpty() ? QString() : asanOptions + ":")
                                               + "verify_asan_link_order=0");
    window.setProcessEnvironment(environment);
    window.start(program, arguments);
    QVERIFY(window.waitForStarted(5000));
    const auto cleanup = qScopeGuard([&] { window.kill(); window.waitForFinished(3000); });
    QVERIFY(window.waitForFinished(20000));
    QCOMPARE(window.exitCode(), 0);

    QStringList printed = QString::fromUtf8(window.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    std::sort(printed.begin(), printed.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(printed, shown);
    const QString errors = QString::fromUtf8(window.readAllStandardError());
    if (said.isEmpty())
        QVERIFY2(!errors.contains("cannot be loaded"), qPrintable(errors));
    else
        QVERIFY2(errors.contains(said), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestChartLibrary)
#include "tst_chartlibrary.moc"
