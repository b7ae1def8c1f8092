// Runs the window's polling tick against the simulated board, whose values
// change with every reply, and saves what the screen shows after each paint:
// once after the tick (the emptied receive box, the counter, the yellow lamp)
// and once after the reply. What is saved is the window's backing store, the
// pixels partial updates leave, not a fresh picture of the whole window; two
// builds that show the same thing write the same files.
//
//   envpanel-cycle-frames [--focus BOX] DIR [CYCLES]
//
// Offscreen unless QT_QPA_PLATFORM names another platform. BOX names a
// control given the keyboard focus first (txtState, txtValue(0)),
// so that its cursor is in the frames; the cursor does not blink here.
#include "support/WindowHarness.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

using namespace envpanel;

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "envpanel-cycle-frames: %s\n", what);
    return 2;
}

// Paints what is due and returns what the screen holds for the window.
QImage shownFrame(QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen unless told otherwise: its backing store is the same from run to
    // run and from machine to machine, where a display's is not.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    QStringList args = app.arguments().mid(1);
    QString focus;
    if (args.size() >= 2 && args.first() == QLatin1String("--focus")) {
        focus = args.at(1);
        args = args.mid(2);
    }
    const char *usage = "usage: envpanel-cycle-frames [--focus BOX] DIR [CYCLES]\n";
    if (args.size() == 1 && args.first() == QLatin1String("--help")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (args.isEmpty() || args.size() > 2) {
        std::fputs(usage, stderr);
        return 1;
    }
    const QDir dir(args.first());
    const int cycles = args.size() > 1 ? args.at(1).toInt() : 40;
    if (cycles < 1)
        return fail("CYCLES must be at least 1");
    // Made if missing, as the frames of one build go into a folder of their own.
    if (!dir.mkpath(QStringLiteral(".")))
        return fail("DIR cannot be made");

    WindowHarness harness;
    if (!harness.startBoard({QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--changing"),
                             QStringLiteral("--line-model")}))
        return fail(qPrintable(harness.board().errorString()));
    if (!harness.start())
        return fail("the window's load failed");
    frmMain &window = harness.window();
    window.show();
    if (!QTest::qWaitForWindowActive(&window, 5000))
        return fail("the window was not shown");
    if (!focus.isEmpty()) {
        QWidget *box = window.findChild<QWidget *>(focus);
        if (!box)
            return fail("no such control");
        box->setFocus(Qt::OtherFocusReason);
    }

    QSignalSpy handled(&window, &frmMain::replyHandled);
    const auto save = [&dir](const QImage &frame, int cycle, const char *when) {
        return frame.save(dir.filePath(QStringLiteral("%1-%2.png").arg(cycle, 3, 10, QLatin1Char('0')).arg(QLatin1String(when))));
    };
    if (!save(shownFrame(window), 0, "start"))
        return fail("cannot write a frame");
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const int before = int(handled.count());
        // The tick run here rather than by the timer, so that its paint and the
        // reply's never fall into one frame.
        if (!QMetaObject::invokeMethod(&window, "onTimer2Timeout"))
            return fail("the window has no polling tick");
        const QImage afterTick = shownFrame(window);
        // A reply handled before the tick's paint was seen would merge the two frames.
        if (handled.count() != before)
            return fail("the reply came before the tick's paint; try again on a quieter machine");
        if (!handled.wait(3000))
            return fail("no reply from the board within 3 s");
        if (!save(afterTick, cycle, "tick") || !save(shownFrame(window), cycle, "reply"))
            return fail("cannot write a frame");
    }
    std::printf("%d frames in %s\n", 2 * cycles + 1, qPrintable(dir.path()));
    return 0;
}
