// envpanel-site-screenshot [--seconds N] OUT.png: watches two simulated boards
// (at 1 and 7, one line) for N seconds with envpanel-cli into node-exporter's
// textfile folder, Prometheus scraping it, then saves Prometheus's graph page
// with the four values of both boards, as headless Chromium shows it.
#include "site/SiteEngine.h"

#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace envpanel;

namespace {

// Writes the reason to stderr and hands back 1, so that main can end with "return fail(...)"; a
// failing run prints nothing on stdout.
int fail(const QString &why)
{
    std::fprintf(stderr, "envpanel-site-screenshot: %s\n", qPrintable(why));
    return 1;
}

// The classic graph page with one graph per quantity over the last minutes.
QString graphPage(quint16 port, int minutes)
{
    // The position in this list becomes the graph's number: temperature is g0, CO2 is g3.
    const char *metrics[] = {"envpanel_temperature_celsius", "envpanel_humidity_percent", "envpanel_illuminance_lux",
                             "envpanel_co2_ppm"};
    QString query;
    int i = 0;
    for (const char *metric : metrics) {
        const QString g = QStringLiteral("g%1.").arg(i++);
        // The two-argument arg() fills %1 in all three places and %2 at once, leaving %3 for the
        // minutes. With 3 minutes the first round adds
        // g0.expr=envpanel_temperature_celsius&g0.tab=0&g0.range_input=3m& to the query.
        query += QStringLiteral("%1expr=%2&%1tab=0&%1range_input=%3m&").arg(g, QLatin1String(metric)).arg(minutes);
    }
    // Drops the "&" left after the last graph.
    query.chop(1);
    return QStringLiteral("http://127.0.0.1:%1/classic/graph?%2").arg(port).arg(query);
}

} // namespace

// The start order follows what each step needs from the one before: the boards' device paths, the
// bus's device path, the exporter's port, then Prometheus's port. Locals are destroyed in reverse,
// so an early return ends the watcher before its folder, the bus and the boards go.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to watch (default 180)."),
                      QStringLiteral("N"), QStringLiteral("180")});
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The picture to save."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("give the picture's file name"));
    const QString out = parser.positionalArguments().first();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return fail(QStringLiteral("chromium is not installed (apt-get install chromium)"));

    // Two boards with values of their own that drift.
    BoardSimProcess one, seven;
    // The second board is not started when the first fails, so both error strings are joined and
    // whichever is set gets shown.
    if (!one.start({QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("1")})
        || !seven.start({QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--seed"), QStringLiteral("7")}))
        return fail(QStringLiteral("the simulated boards did not start: ") + one.errorString() + seven.errorString());
    PtyBus bus;
    if (!bus.attach(one.devicePath()) || !bus.attach(seven.devicePath()) || !bus.start())
        return fail(QStringLiteral("the bus did not start"));

    QTemporaryDir textfiles;
    // QTemporaryDir makes a folder for its owner alone; others need read and execute rights to
    // list it and open files in it, as an exporter under another account would.
    QFile::setPermissions(textfiles.path(), QFile::permissions(textfiles.path()) | QFile::ReadOther | QFile::ExeOther);
    const auto exporter = SiteEngine::nodeExporter(textfiles.path());
    if (!exporter->start())
        return fail(exporter->failure());
    const auto prometheus = SiteEngine::prometheus(exporter->port());
    if (!prometheus->start())
        return fail(prometheus->failure());

    QProcess watcher;
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.setStandardOutputFile(QProcess::nullDevice());
    // Both boards are read over the bus's one device, once a second. The count of 0 has to mean
    // reading without end, because the wait below takes an exit as a failure.
    watcher.start(QStringLiteral(ENVPANEL_CLI_PATH),
                  {QStringLiteral("--port"), bus.devicePath(), QStringLiteral("read"), QStringLiteral("--quiet"),
                   QStringLiteral("--address"), QStringLiteral("1,7"), QStringLiteral("--count"), QStringLiteral("0"),
                   QStringLiteral("--interval"), QStringLiteral("1000"), QStringLiteral("--prom-file"),
                   textfiles.filePath(QStringLiteral("line1.prom"))});
    if (!watcher.waitForStarted())
        return fail(QStringLiteral("envpanel-cli did not start"));
    std::fprintf(stderr, "watching for %d s ...\n", seconds);
    // This wait is also the watching time: 180 seconds give 180000 ms, and running out of time,
    // which returns false, is the good outcome.
    if (watcher.waitForFinished(seconds * 1000))
        return fail(QStringLiteral("envpanel-cli ended early, status %1").arg(watcher.exitCode()));

    // A profile of its own keeps the run apart from the user's Chromium settings and is deleted
    // when main returns.
    QTemporaryDir profile;
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=1200,3000"),
                          QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--screenshot=") + out};
    // Chromium's sandbox does not run as root.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    // The range is rounded up to whole minutes so that it covers the whole watch: 180 s give 3,
    // 181 s give 4, and 0 s still give 1.
    arguments << graphPage(prometheus->port(), qMax(1, (seconds + 59) / 60));
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    browser.start(chromium, arguments);
    // The wait also returns false when the browser could not be started, so this one test covers a
    // missing start, a run over two minutes, a bad exit status and a picture that is not there.
    if (!browser.waitForFinished(120000) || browser.exitCode() != 0 || !QFile::exists(out))
        return fail(QStringLiteral("chromium did not save %1").arg(out));
    // Stopped after the picture, so new values kept coming while the page was drawn.
    watcher.terminate();
    watcher.waitForFinished(10000);
    std::fprintf(stderr, "saved %s\n", qPrintable(out));
    return 0;
}
