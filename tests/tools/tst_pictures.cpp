// The picture tools: a picture only when the board answered, a clear refusal
// otherwise, and never the machine's own serial port when COM1 has no link (nor
// does the soak, which would poll it for hours).
#include "support/BoardSimProcess.h"
#include "support/WindowHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace envpanel;

// Each row runs one tool as a separate process against a board that answers, stays silent or is
// absent, then checks its exit code, its words on stderr and the files it left. A window picture
// from a good run is also compared, box by box, with one drawn in this process.
class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();

private:
    void verifyValueBoxes(const QImage &picture, const QString &boardDevice);
};

void TestPictures::pictures_data()
{
    QTest::addColumn<QString>("tool"); // environment variable naming it
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("board"); // "none", "silent" or "answers"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("errorWords");

    // Two seconds at 100 ms leave room for about twenty polls, enough for a trend line.
    const QStringList trendOptions{QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--period"),
                                   QStringLiteral("100")};
    const QStringList two{QStringLiteral("both.png"), QStringLiteral("trend.png")};
    const QStringList one{QStringLiteral("window.png")};

    QTest::newRow("trend, answering board") << "ENVPANEL_TREND_SCREENSHOT" << trendOptions << two << "answers" << 0
                                            << QStringList();
    // A silent board has a working COM1 link, so the tool gets as far as asking; with "none" it
    // must refuse before it opens anything. Both end with exit code 2, and the error words tell
    // them apart.
    QTest::newRow("trend, silent board") << "ENVPANEL_TREND_SCREENSHOT" << trendOptions << two << "silent" << 2
                                         << QStringList{"no reading from COM1"};
    QTest::newRow("trend, no COM1 link") << "ENVPANEL_TREND_SCREENSHOT" << trendOptions << two << "none" << 2
                                         << QStringList{"COM1 is no link", "/dev/ttyS0", "mkdir -p"};
    QTest::newRow("window, answering board") << "ENVPANEL_SCREENSHOT" << QStringList() << one << "answers" << 0
                                             << QStringList();
    QTest::newRow("window, silent board") << "ENVPANEL_SCREENSHOT" << QStringList() << one << "silent" << 2
                                          << QStringList{"no reply"};
    QTest::newRow("window, no COM1 link") << "ENVPANEL_SCREENSHOT" << QStringList() << one << "none" << 2
                                          << QStringList{"COM1 is no link", "/dev/ttyS0"};
    // The soak takes no picture, so its file list is empty and only the exit code and the words
    // are checked.
    QTest::newRow("soak, no COM1 link") << "ENVPANEL_SOAK" << QStringList{"--minutes", "1"} << QStringList()
                                        << "none" << 2 << QStringList{"COM1 is no link", "/dev/ttyS0"};
}

void TestPictures::pictures()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, options);
    QFETCH(QStringList, pictures);
    QFETCH(QString, board);
    QFETCH(int, exitCode);
    QFETCH(QStringList, errorWords);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A new, empty folder: with "none" nothing is ever put in it, so COM1 has no link whatever the
    // machine has set up.
    const QString comDir = folder.filePath(QStringLiteral("com"));
    QVERIFY(QDir().mkpath(comDir));
    BoardSimProcess sim;
    if (board != QLatin1String("none")) {
        // The link is set before the start because the board makes it itself once its device is
        // open.
        sim.setComLink(comDir, 1);
        // 0929 11D7 0064 01C2: 23.45 °C, 45.67 %RH, 100 lx, 450 ppm.
        QStringList arguments{QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--fixed"),
                              QStringLiteral("0929,11D7,0064,01C2")};
        if (board == QLatin1String("silent"))
            arguments << QStringLiteral("--silent");
        QVERIFY2(sim.start(arguments), qPrintable(sim.errorString()));
    }

    QStringList files;
    for (const QString &picture : pictures)
        files << folder.filePath(picture);
    QProcess process;
    // Starts from a copy of the test's own environment, so the tool keeps its PATH and library
    // settings and only the two entries below differ.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ENVPANEL_COM_DIR"), comDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // If the variable is not set, the program name is empty, the start fails and the next check
    // reports it.
    process.start(qEnvironmentVariable(tool.toLatin1().constData()), options + files);
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // QVERIFY2 rather than QCOMPARE, so that a wrong code shows what the tool wrote to stderr.
    QVERIFY2(process.exitCode() == exitCode, qPrintable(error));
    for (const QString &word : errorWords)
        QVERIFY2(error.contains(word), qPrintable(error));
    // A picture stands only for a reading: a failed run leaves none behind.
    for (const QString &file : files) {
        if (exitCode != 0) {
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
            continue;
        }
        const QImage image(file);
        QVERIFY2(!image.isNull() && image.width() > 100 && image.height() > 100, qPrintable(file));
    }
    // The tool has exited and let go of the device, while sim still runs and can answer a second
    // window.
    if (tool == QLatin1String("ENVPANEL_SCREENSHOT") && exitCode == 0)
        verifyValueBoxes(QImage(files.value(0)), sim.devicePath());
}

// The window's picture shows the board's values in its value boxes: each box
// as a window of the test's own draws it after "单次" on the same board.
void TestPictures::verifyValueBoxes(const QImage &picture, const QString &boardDevice)
{
    WindowHarness twin;
    // Replaces the harness's pseudo-terminal on COM1, and must come before start(), which builds
    // the window and settles its devices.
    twin.linkPort(1, boardDevice);
    QVERIFY(twin.start());
    frmMain &window = twin.window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(twin.clickAndWait(twin.ui().comDoOnce));
    // Checked before the pixels, so that a later mismatch points to the drawing and not to the
    // reading.
    QCOMPARE(twin.values(), (QStringList{"23.45", "45.67", "100", "450"}));
    // QImage compares unequal when the formats differ, and a loaded file need not have the format
    // of a grab.
    const QImage drawn = window.grab().toImage().convertToFormat(picture.format());
    QCOMPARE(picture.size(), drawn.size());
    for (QLineEdit *box : twin.ui().txtValue) {
        // A box's own position is relative to its parent, so it is mapped to the window, whose
        // coordinates the picture uses.
        const QRect place(box->mapTo(&window, QPoint()), box->size());
        QVERIFY2(picture.copy(place) == drawn.copy(place), qPrintable(box->objectName()));
    }
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
