#include "ChartLibrary.h"
#include "commissionwindow/CommissionAttacher.h"
#include "commissionwindow/CommissionOptions.h"
#include "diagnostics/DiagnosticsAttacher.h"
#include "diagnostics/DiagnosticsOptions.h"
#include "stopsignals/StopSignals.h"
#include "trend/TrendAttacher.h"
#include "trend/TrendOptions.h"
#include "ui/PlatformFonts.h"
#include "ui/ProgramImages.h"
#include "ui/QtTranslations.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QByteArrayView>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>

namespace {

// --help and --version answer on a terminal without a display, so for them
// the program starts no window system.
bool asksOnlyForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

// Every option the program takes; the manual page lists the same ones.
void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
            "Commissions and watches an environmental sensor display board over Modbus RTU."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(envpanel::TrendOptions::options());
    parser.addOptions(envpanel::DiagnosticsOptions::options());
    parser.addOptions(envpanel::CommissionOptions::options());
}

// The windows on Qt Charts come from the chart library at their first
// opening; one that cannot be loaded is said on stderr and stays shut.
template<typename View, typename Make>
View *fromChartLibrary(Make make)
{
    QString why;
    envpanel::ChartWindows *windows = envpanel::ChartLibrary::windows(&why);
    if (!windows) {
        std::fprintf(stderr, "envpanel: %s\n", qPrintable(why));
        return nullptr;
    }
    return make(*windows);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("envpanel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ENVPANEL_VERSION));
    if (asksOnlyForText(argc, argv)) {
        QCoreApplication textOnly(argc, argv);
        QCommandLineParser parser;
        describeOptions(parser);
        // Exits after printing; returns only where the word was an option's value.
        parser.process(textOnly);
    }

    QApplication app(argc, argv);
    // Ended from outside (a service stop, a closed terminal), the program ends
    // as its window's close ends it: left by root, the port's lock file would
    // lock every other user out of it.
    envpanel::StopSignals stopSignals;
    QObject::connect(&stopSignals, &envpanel::StopSignals::stopRequested, &app, [] { QCoreApplication::exit(0); });
    app.setWindowIcon(envpanel::ProgramImages::icon());
    envpanel::PlatformFonts::apply(app);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);
    if (!envpanel::loadQtTranslations(app))
        std::fprintf(stderr, "envpanel: Qt's Chinese translations are not installed; its buttons stay in English\n");

    frmMain window;
    QString error;
    if (!window.formLoad(&error)) {
        // Without its settings file the program does not start.
        std::fprintf(stderr, "envpanel: %s\n", qPrintable(error));
        frmMain::messageBox({error, frmMain::applicationTitle(), true})->exec();
        return 1;
    }
    window.show();
    // The trend window and the log; a log that cannot start is said and the
    // program goes on without it.
    auto *trend = new envpanel::TrendAttacher(window, [](const envpanel::TrendHistory &history, QWidget *parent) {
        return fromChartLibrary<envpanel::TrendView>(
                [&](envpanel::ChartWindows &windows) { return windows.trendWindow(history, parent); });
    });
    envpanel::TrendOptions::apply(parser, *trend);
    // The diagnostics window: Ctrl+D and an entry in the context menu.
    auto *diagnostics = new envpanel::DiagnosticsAttacher(window, [](QWidget *parent) {
        return fromChartLibrary<envpanel::DiagnosticsView>(
                [&](envpanel::ChartWindows &windows) { return windows.diagnosticsWindow(parent); });
    });
    envpanel::DiagnosticsOptions::apply(parser, *diagnostics);
    // The production line's window: an entry in the context menu.
    auto *commission = new envpanel::CommissionAttacher(window);
    envpanel::CommissionOptions::apply(parser, *commission);
    return app.exec();
}
