// What the diagnostics window costs: the master reading the simulated board
// every 50 ms, with the window closed and open in turns, CPU time per cycle in
// each. Every tenth reply has a bad checksum, so the counts, the refused reply
// and the histogram all change while the window is open.
//
//   envpanel-bench-diagnostics [period-ms] [cycles-per-turn] [turns] [closed|open]
//
// With closed or open every turn keeps the window so: two runs under callgrind,
// one of each, differ only by the window's work, which the script divides by
// the cycles.
#include "OpenClosedTurns.h"
#include "Stats.h"
#include "diagnostics/DiagnosticsWindow.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "support/BoardSimProcess.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "envpanel-bench-diagnostics: %s\n", qPrintable(text));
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
    const QString only = args.value(4);
    if (periodMs < 50 || perTurn <= bench::OpenClosedTurns::settleCycles || turns < 1
        || !(only.isEmpty() || only == QLatin1String("closed") || only == QLatin1String("open")))
        return fail(QStringLiteral("usage: envpanel-bench-diagnostics [period-ms >= 50] [cycles-per-turn > 20] [turns] [closed|open]"));

    if (qEnvironmentVariableIsEmpty("ENVPANEL_BOARD_SIM"))
        qputenv("ENVPANEL_BOARD_SIM", ENVPANEL_BOARD_SIM_PATH);
    envpanel::BoardSimProcess board;
    if (!board.start({QStringLiteral("--line-model"), QStringLiteral("--changing"), QStringLiteral("--seed"),
                      QStringLiteral("11"), QStringLiteral("--fault-every"), QStringLiteral("10"),
                      QStringLiteral("--bad-crc")}))
        return fail(board.errorString());
    envpanel::SerialTransport transport;
    transport.setDevicePath(board.devicePath());
    transport.setSettings(QStringLiteral("9600,N,8,1"));
    if (!transport.open())
        return fail(transport.errorString());
    envpanel::BoardMaster master(transport);
    envpanel::DiagnosticsWindow window;
    window.setSource([&]() -> const envpanel::LineRecord & { return master.record(); },
                     [&] { master.clearRecord(); });
    int endings = 0;
    QObject::connect(&master, &envpanel::BoardMaster::finished, &window, [&] {
        ++endings;
        window.recordChanged();
    });
    // Built and painted once before the count: the first opening loads fonts
    // and builds the chart, a one-off cost and no cost per cycle.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return fail(QStringLiteral("the diagnostics window was not shown"));
    window.hide();

    std::optional<bool> kept;
    if (!only.isEmpty())
        kept = only == QLatin1String("open");
    bench::OpenClosedTurns turnsRun(turns, perTurn, kept, [&](bool open) { window.setVisible(open); });
    QEventLoop loop;
    const envpanel::Request request = envpanel::makeRequest(envpanel::RequestKind::Measurement,
                                                            envpanel::measurementHead(1, 3, 0, 4));
    QTimer poll;
    poll.setInterval(periodMs);
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        master.submit(request, envpanel::BoardMaster::Hold::LatestOnly);
        if (turnsRun.cycle())
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    poll.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(periodMs * perTurn * int(turnsRun.turnCount()) * 2 + 10000);
    loop.exec();
    poll.stop();
    if (!turnsRun.finished())
        return fail(QStringLiteral("the cyclic reading did not finish"));

    const bench::OpenClosedTurns::Totals totals = turnsRun.totals();
    const std::int64_t *cpu = totals.cpuNs;
    const int *cycles = totals.cycles;
    if (!only.isEmpty()) {
        // The count is what callgrind reads; the times beside it mean little.
        std::printf("%d cycles %s\n", cycles[0] + cycles[1], qPrintable(only));
        return 0;
    }
    const double closedNs = double(cpu[0]) / cycles[0], openNs = double(cpu[1]) / cycles[1];
    const double extraNs = openNs - closedNs;
    const std::string period = std::to_string(periodMs);
    const std::string what = "Diagnostics window: extra CPU time per " + period + " ms cycle with it open ("
        + std::to_string(cycles[1]) + " cycles open, " + std::to_string(cycles[0]) + " closed, in turns)";
    bench::printRow(what, bench::milliseconds(extraNs) + " (open " + bench::milliseconds(openNs) + ")",
                    "closed " + bench::milliseconds(closedNs) + "; goal 0.1 ms", extraNs / 0.1e6, "<= 1.0",
                    extraNs <= 0.1e6);
    const envpanel::LineRecord::Station total = master.record().total();
    char text[200];
    std::snprintf(text, sizeof text,
                  "diagnostics: %d requests ended, %llu accepted, %llu checksum",
                  endings, static_cast<unsigned long long>(total.outcomes[0]),
                  static_cast<unsigned long long>(total.outcomes[std::size_t(envpanel::Outcome::Checksum)]));
    bench::printNote(text);

    // One redraw on its own, each time with one reply more in another
    // bucket: the counts, the times and the histogram laid out and painted.
    envpanel::LineRecord record = master.record();
    window.setSource([&]() -> const envpanel::LineRecord & { return record; }, [&] { record.clear(); });
    window.show();
    QTest::qWait(200);
    constexpr int redraws = 50;
    qint64 dataNs = 0, paintNs = 0;
    for (int i = 0; i < redraws; ++i) {
        record.add(1, envpanel::Outcome::Accepted, 0, 5.0, 16.0 + i % 10);
        const qint64 a = bench::cpuNs();
        window.refresh();
        const qint64 b = bench::cpuNs();
        // The view repaints on its own posted update once the scene has changed.
        QCoreApplication::processEvents();
        paintNs += bench::cpuNs() - b;
        dataNs += b - a;
    }
    std::snprintf(text, sizeof text, "diagnostics: one redraw: %.3f ms of CPU for the texts and the chart, %.3f ms to paint",
                  double(dataNs) / redraws / 1e6, double(paintNs) / redraws / 1e6);
    bench::printNote(text);
    return 0;
}
