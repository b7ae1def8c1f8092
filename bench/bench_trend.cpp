// What the trend window costs: one cyclic reading of the simulated board, with
// the trend window closed and open in turns, CPU time per cycle in each.
//
//   envpanel-bench-trend [period-ms] [cycles-per-turn] [turns] [span-minutes: 1 or 10]
#include "OpenClosedTurns.h"
#include "Stats.h"
#include "support/WindowHarness.h"
#include "trend/TrendAttacher.h"
#include "trend/TrendWindow.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QGuiApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "envpanel-bench-trend: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int periodMs = args.value(1, QStringLiteral("50")).toInt();
    const int perTurn = args.value(2, QStringLiteral("150")).toInt();
    const int turns = args.value(3, QStringLiteral("8")).toInt();
    const bool tenMinutes = args.value(4, QStringLiteral("1")) == QLatin1String("10");
    const envpanel::TrendWindow::Span span = tenMinutes ? envpanel::TrendWindow::TenMinutes : envpanel::TrendWindow::OneMinute;
    const std::string spanText = tenMinutes ? "10 分钟" : "1 分钟";
    const QString platform = QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("Xvfb")
                                                                                      : QGuiApplication::platformName();
    if (periodMs < 50 || perTurn <= bench::OpenClosedTurns::settleCycles || turns < 1)
        return fail(QStringLiteral("usage: envpanel-bench-trend [period-ms >= 50] [cycles-per-turn > 20] [turns]"));

    if (qEnvironmentVariableIsEmpty("ENVPANEL_BOARD_SIM"))
        qputenv("ENVPANEL_BOARD_SIM", ENVPANEL_BOARD_SIM_PATH);
    envpanel::WindowHarness harness;
    // Drifting values, so that every redraw has something new to show.
    if (!harness.startBoard({QStringLiteral("--line-model"), QStringLiteral("--changing"), QStringLiteral("--seed"), QStringLiteral("11")}))
        return fail(harness.board().errorString());
    QString error;
    if (!harness.start(envpanel::WindowHarness::defaultCommSet(), &error))
        return fail(error);
    frmMain &window = harness.window();
    if (!window.serialControl().portOpen())
        return fail(QStringLiteral("the window did not open COM1"));
    window.show();
    auto *trend = new envpanel::TrendAttacher(window);
    int notices = 0;
    trend->setNoticeSink([&](const QString &, const QString &) { ++notices; });
    // Built and painted once before the count: the first opening loads fonts
    // and builds the charts, a one-off cost and no cost per cycle.
    trend->showTrendWindow();
    trend->trendWindow()->setSpan(span);
    if (!QTest::qWaitForWindowExposed(trend->trendWindow()))
        return fail(QStringLiteral("the trend window was not shown"));
    trend->trendWindow()->hide();
    int readings = 0;
    QObject::connect(&window, &frmMain::readingAccepted, &window, [&] { ++readings; });

    // Closed and open in turns, the window shown at the span asked for.
    bench::OpenClosedTurns turnsRun(
            turns, perTurn, std::nullopt,
            [&](bool open) {
                if (open) {
                    trend->showTrendWindow();
                    trend->trendWindow()->setSpan(span);
                } else {
                    trend->trendWindow()->hide();
                }
            },
            [&] { return readings; });
    QEventLoop loop;
    QObject::connect(&window.pollTimer(), &QTimer::timeout, &window, [&] {
        if (turnsRun.cycle())
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    harness.startCycle(periodMs);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(periodMs * perTurn * int(turnsRun.turnCount()) * 2 + 10000);
    loop.exec();
    window.controls().cmdStopOnce->click();
    if (!turnsRun.finished())
        return fail(QStringLiteral("the cyclic reading did not finish"));

    const bench::OpenClosedTurns::Totals totals = turnsRun.totals();
    const std::int64_t *cpu = totals.cpuNs;
    const int *cycles = totals.cycles, *got = totals.counted;
    const double closedNs = double(cpu[0]) / cycles[0], openNs = double(cpu[1]) / cycles[1];
    const double extraNs = openNs - closedNs;
    const std::string period = std::to_string(periodMs);
    const std::string what = "Trend window, " + platform.toStdString() + ", span " + spanText + ": extra CPU time per "
        + period + " ms cycle with it open ("
        + std::to_string(cycles[1]) + " cycles open, " + std::to_string(cycles[0]) + " closed, in turns)";
    bench::printRow(what, bench::milliseconds(extraNs) + " (open " + bench::milliseconds(openNs) + ")",
                    "closed " + bench::milliseconds(closedNs) + "; goal 0.3 ms", extraNs / 0.3e6, "<= 1.0",
                    extraNs <= 0.3e6);
    char text[160];
    std::snprintf(text, sizeof text, "trend: readings accepted %d of %d cycles closed, %d of %d open; %d messages",
                  got[0], cycles[0], got[1], cycles[1], int(harness.messages().size()) + notices);
    bench::printNote(text);

    // One full redraw on its own, with the readings of the run: the span
    // switched between 1 分钟 and 10 分钟 lays every line out anew, as when the
    // time axis moves on. The redraws between those replace only the lines
    // since then.
    trend->showTrendWindow();
    envpanel::TrendWindow *shown = trend->trendWindow();
    QTest::qWait(200);
    constexpr int redraws = 50;
    qint64 dataNs = 0, paintNs = 0;
    for (int i = 0; i < redraws; ++i) {
        const qint64 a = bench::cpuNs();
        shown->setSpan(i % 2 == 0 ? envpanel::TrendWindow::TenMinutes : envpanel::TrendWindow::OneMinute);
        const qint64 b = bench::cpuNs();
        // The views repaint on their own posted update once the scene has changed.
        QCoreApplication::processEvents();
        paintNs += bench::cpuNs() - b;
        dataNs += b - a;
    }
    std::snprintf(text, sizeof text,
                  "trend: one full redraw of the four plots (%d readings kept): %.3f ms of CPU for the lines, %.3f ms to paint",
                  readings, double(dataNs) / redraws / 1e6, double(paintNs) / redraws / 1e6);
    bench::printNote(text);
    return 0;
}
