// Runs the main window and the trend window as envpanel --trend does, reads
// cyclically for a while and saves pictures: both windows side by side, and the
// trend window alone.
//
//   envpanel-trend-screenshot [--period MS] [--seconds S] [--span 0..4]
//                             [--log FILE] BOTH.png TREND.png
#include "trend/TrendAttacher.h"
#include "trend/TrendOptions.h"
#include "support/WindowHarness.h"

#include "PictureTool.h"
#include "ProgramWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>

// Exit status 2 is passed when the windows, the port or the board do not come up; a status from
// loading the window is handed on as it is.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    envpanel::likeTheProgram(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption period(QStringLiteral("period"), QStringLiteral("Cycle period in ms."),
                                    QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("How long to read."),
                                     QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption span(QStringLiteral("span"), QStringLiteral("Span entry chosen, 0 to 4."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({period, seconds, span});
    // The trend's own options share this parser, and TrendOptions::apply reads them back from it
    // further down.
    parser.addOptions(envpanel::TrendOptions::options());
    parser.addPositionalArgument(QStringLiteral("BOTH.png"), QStringLiteral("Both windows."));
    parser.addPositionalArgument(QStringLiteral("TREND.png"), QStringLiteral("The trend window."));
    parser.process(app);
    if (parser.positionalArguments().size() != 2)
        return envpanel::toolFailure(QStringLiteral("two picture files are needed (see --help)"));

    envpanel::WindowHarness harness(envpanel::WindowHarness::Folders::Program);
    if (const int status = envpanel::loadProgramWindow(harness))
        return status;
    frmMain &window = harness.window();
    window.show();
    auto *trend = new envpanel::TrendAttacher(window);
    // Set before the options are applied and the window is shown, so that notices from either step
    // already go to stderr.
    trend->setNoticeSink([](const QString &text, const QString &detail) {
        std::fprintf(stderr, "envpanel-trend-screenshot: %s (%s)\n", qPrintable(text), qPrintable(detail));
    });
    envpanel::TrendOptions::apply(parser, *trend);
    trend->showTrendWindow();
    envpanel::TrendWindow *trendWindow = trend->trendWindow();
    // Text that is not a number turns into 0, the same entry as the default.
    trendWindow->setSpan(envpanel::TrendWindow::Span(parser.value(span).toInt()));
    if (!QTest::qWaitForWindowExposed(&window, 5000) || !QTest::qWaitForWindowExposed(trendWindow, 5000))
        return envpanel::toolFailure(QStringLiteral("the windows were not shown"), 2);
    if (!window.serialControl().portOpen()) {
        return envpanel::toolFailure(QStringLiteral("COM1 (%1) is not open: %2")
                           .arg(window.serialControl().deviceName(), window.serialControl().errorString()), 2);
    }

    int readings = 0;
    // Connected before the cycle starts, so the first reading is counted too.
    QObject::connect(&window, &frmMain::readingAccepted, [&readings] { ++readings; });
    harness.startCycle(parser.value(period).toInt());
    QElapsedTimer clock;
    clock.start();
    // Read as a double, so fractions work: 2.5 gives 2500 ms.
    const qint64 duration = qint64(parser.value(seconds).toDouble() * 1000);
    // A board that has not answered in five seconds will not fill the plots.
    const qint64 firstReadingDue = std::min<qint64>(duration, 5000);
    // With the default 10 s, a silent board ends the loop after about 5 s, while one reading is
    // enough to let it run the full 10 s. With 2 s asked for, both limits are 2000 ms. qWait keeps
    // the event loop running, which the poll timer and the serial port depend on; a plain sleep
    // would stop the readings.
    while (clock.elapsed() < duration && (readings > 0 || clock.elapsed() < firstReadingDue))
        QTest::qWait(100);
    window.controls().cmdStopOnce->click();
    if (readings == 0) {
        return envpanel::toolFailure(QStringLiteral("no reading from COM1 (%1) in %2 s: the plots would be empty")
                           .arg(window.serialControl().deviceName())
                           .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1), 2);
    }
    // The cycle is stopped, but a last reply may still be on its way; the pause lets it be handled
    // before the refresh redraws the plots.
    QTest::qWait(300);
    trendWindow->refresh();

    const QPixmap main = window.grab(), right = trendWindow->grab();
    // The picture is as wide as both windows plus a 16 pixel gap and as high as the taller one:
    // 800x600 beside 640x480 gives 1456x600. The fill colour shows in the gap and under the
    // shorter window.
    QPixmap both(main.width() + 16 + right.width(), std::max(main.height(), right.height()));
    both.fill(QColor(0x5a, 0x6e, 0x82));
    {
        // The block ends the painter before the pixmap is saved; a pixmap should not be used
        // elsewhere while it is being painted on.
        QPainter painter(&both);
        painter.drawPixmap(0, 0, main);
        painter.drawPixmap(main.width() + 16, 0, right);
    }
    const QStringList files = parser.positionalArguments();
    // PNG is written whatever the file names end in, and the second picture is not tried when the
    // first fails.
    if (!both.save(files[0], "PNG") || !right.save(files[1], "PNG"))
        return envpanel::toolFailure(QStringLiteral("cannot write the pictures"));
    std::printf("%s\n%s\n", qPrintable(files[0]), qPrintable(files[1]));
    return 0;
}
