// The screen as the operator sees it with the main window and one window
// opened from it: both where they open, on a screen of the size the platform
// gives (under xvfb-run, -s "-screen 0 1280x800x24").
//
//   envpanel-placement-screenshot [--reads N] trend|diagnostics|commission OUT.png
#include "commissionwindow/CommissionAttacher.h"
#include "diagnostics/DiagnosticsAttacher.h"
#include "support/WindowHarness.h"
#include "trend/TrendAttacher.h"

#include "PictureTool.h"
#include "ProgramWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>

// Loads the main window, makes the readings, opens the requested window and then composes the
// picture itself: each window is grabbed on its own and painted at its place on a plain
// background. Other programs' windows and the window manager's frames are therefore not in it.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    envpanel::likeTheProgram(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption reads(QStringLiteral("reads"), QStringLiteral("Readings with 单次 before the picture."),
                                   QStringLiteral("N"), QStringLiteral("10"));
    parser.addOption(reads);
    parser.addPositionalArgument(QStringLiteral("WINDOW"), QStringLiteral("trend, diagnostics or commission."));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The picture."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return envpanel::toolFailure(QStringLiteral("a window and a picture file are needed (see --help)"));

    envpanel::WindowHarness harness(envpanel::WindowHarness::Folders::Program);
    // The failure has already been printed, so the status is only passed on.
    if (const int status = envpanel::loadProgramWindow(harness))
        return status;
    frmMain &window = harness.window();
    window.show();
    // As the program attaches them.
    auto *trend = new envpanel::TrendAttacher(window);
    auto *diagnostics = new envpanel::DiagnosticsAttacher(window);
    auto *commission = new envpanel::CommissionAttacher(window);
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        return envpanel::toolFailure(QStringLiteral("the main window was not shown"), 2);
    // Each click waits for its reply before the next one. Text that is not a number counts as 0
    // and makes no readings.
    for (int i = 0; i < parser.value(reads).toInt(); ++i) {
        if (!harness.clickAndWait(harness.ui().comDoOnce, 5000))
            return envpanel::toolFailure(QStringLiteral("no reply from the board within 5 s"), 2);
    }

    QWidget *opened = nullptr;
    if (args[0] == QLatin1String("trend")) {
        trend->showTrendWindow();
        opened = trend->trendWindow();
    } else if (args[0] == QLatin1String("diagnostics")) {
        diagnostics->showDiagnosticsWindow();
        opened = diagnostics->diagnosticsWindow();
    } else if (args[0] == QLatin1String("commission")) {
        commission->showCommissionWindow();
        opened = commission->commissionWindow();
    } else {
        // The name is checked only here, so a wrong one is reported after the main window has
        // loaded and the readings are done.
        return envpanel::toolFailure(QStringLiteral("no such window: %1").arg(args[0]));
    }
    if (!QTest::qWaitForWindowExposed(opened, 5000))
        return envpanel::toolFailure(QStringLiteral("the window was not shown"), 2);
    // The window drew itself as it was shown; what that posted is drawn now.
    QCoreApplication::processEvents();

    // The picture has the size of the screen the main window is on, and positions are taken
    // relative to that screen's corner. On a screen starting at (1280, 0), a window at (1400, 60)
    // is painted at (120, 60).
    const QScreen *screen = window.screen();
    QPixmap desktop(screen->geometry().size());
    desktop.fill(QColor(0x5a, 0x6e, 0x82));
    {
        // The block ends the painter before the pixmap is saved.
        QPainter painter(&desktop);
        // The opened window is painted last, so it covers the main window where they overlap.
        for (QWidget *w : {static_cast<QWidget *>(&window), opened})
            painter.drawPixmap(w->geometry().topLeft() - screen->geometry().topLeft(), w->grab());
    }
    // The format is named, so the file is a PNG whatever its suffix.
    if (!desktop.save(args[1], "PNG"))
        return envpanel::toolFailure(QStringLiteral("cannot write %1").arg(args[1]));
    std::printf("%s\n", qPrintable(args[1]));
    return 0;
}
