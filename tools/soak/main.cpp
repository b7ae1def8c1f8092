// Cyclic reading for a long time against whatever board COM1 names (scripts/soak
// puts the simulated one there): counts requests and replies and watches the
// resident set. Prints a line a minute and the totals at the end.
#include "support/ProcessMeter.h"
#include "support/WindowHarness.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace envpanel;

namespace {

qint64 kib(qint64 bytes)
{
    return bytes / 1024;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("envpanel-soak"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Cyclic reading for a given time, with totals."));
    parser.addHelpOption();
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("How long to run."),
                                           QStringLiteral("minutes"), QStringLiteral("1"));
    const QCommandLineOption periodOption(QStringLiteral("period"), QStringLiteral("Timer period in ms."),
                                          QStringLiteral("ms"), QStringLiteral("50"));
    parser.addOption(minutesOption);
    parser.addOption(periodOption);
    parser.process(app);
    bool ok = false;
    const double minutes = parser.value(minutesOption).toDouble(&ok);
    if (!ok || minutes <= 0 || minutes > 7 * 24 * 60) {
        std::fprintf(stderr, "envpanel-soak: --minutes wants a positive number\n");
        return 2;
    }
    const QString period = parser.value(periodOption);

    // Never the machine's own serial port: only a board the command linked.
    if (const QString why = WindowHarness::unnamedPortReason(1); !why.isEmpty()) {
        std::fprintf(stderr, "envpanel-soak: %s\n", qPrintable(why));
        return 2;
    }
    // comm.set beside the program, COM1 where ENVPANEL_COM_DIR says.
    WindowHarness harness(WindowHarness::Folders::Program);
    harness.setMessageEcho([](const frmMain::Message &m) {
        std::fprintf(stderr, "envpanel-soak: message box: %s\n", qPrintable(m.text));
    });
    QString error;
    if (!harness.load(&error)) {
        std::fprintf(stderr, "envpanel-soak: %s\n", qPrintable(error));
        return 1;
    }
    frmMain &window = harness.window();
    if (!window.serialControl().portOpen()) {
        std::fprintf(stderr, "envpanel-soak: COM1 (%s) did not open: %s\n",
                     qPrintable(window.serialControl().deviceName()),
                     qPrintable(window.serialControl().errorString()));
        return 1;
    }
    auto &ui = window.controls();

    // A request went out on a tick when the cycle counter moved; the window's
    // own handler has run by then, being connected first.
    qint64 requests = 0;
    qint64 lastCounter = ui.lblCounter->text().toLongLong();
    QObject::connect(&window.pollTimer(), &QTimer::timeout, &window, [&] {
        const qint64 now = ui.lblCounter->text().toLongLong();
        if (now != lastCounter)
            ++requests;
        lastCounter = now;
    });
    // A handled receive event is decoded when the window took its reading; one
    // that gave none was shown but not trusted.
    qint64 handled = 0;
    qint64 decoded = 0;
    QObject::connect(&window, &frmMain::readingAccepted, &window, [&] { ++decoded; });
    QObject::connect(&window, &frmMain::replyHandled, &window, [&] { ++handled; });

    ui.txtTimerSet->setText(period);
    ui.cmdOneM->click();
    if (!window.pollTimer().isActive()) {
        std::fprintf(stderr, "envpanel-soak: the cycle did not start at %s ms\n", qPrintable(period));
        return 1;
    }

    const qint64 startResident = ProcessMeter::residentBytes();
    QElapsedTimer clock;
    clock.start();
    std::printf("resident memory at start: %lld KiB\n", kib(startResident));
    std::fflush(stdout);

    // Coarse timers may be late by a twentieth of their period: not for these.
    QTimer minuteTimer;
    minuteTimer.setTimerType(Qt::PreciseTimer);
    int minute = 0;
    QObject::connect(&minuteTimer, &QTimer::timeout, &window, [&] {
        ++minute;
        std::printf("minute %d: requests %lld, replies decoded %lld, not trusted %lld, resident %lld KiB,"
                    " values %s %s %s %s\n",
                    minute, requests, decoded, handled - decoded, kib(ProcessMeter::residentBytes()),
                    qPrintable(ui.txtValue[0]->text()), qPrintable(ui.txtValue[1]->text()),
                    qPrintable(ui.txtValue[2]->text()), qPrintable(ui.txtValue[3]->text()));
        std::fflush(stdout);
    });
    minuteTimer.start(60 * 1000);

    QTimer::singleShot(int(minutes * 60 * 1000), Qt::PreciseTimer, &window, [&] {
        ui.cmdStopOnce->click();
        // The reply to the last request is on its way.
        QTimer::singleShot(500, &app, &QCoreApplication::quit);
    });
    app.exec();

    const bool portStillOpen = window.serialControl().portOpen();
    std::printf("ran: %.1f s at %s ms\n", double(clock.elapsed()) / 1000.0, qPrintable(period));
    std::printf("requests sent: %lld\n", requests);
    std::printf("replies decoded: %lld\n", decoded);
    std::printf("replies not trusted: %lld\n", handled - decoded);
    std::printf("receive counter: %s\n", qPrintable(ui.lblErrCounter->text()));
    std::printf("port open at the end: %s\n", portStillOpen ? "yes" : "no");
    std::printf("resident memory at start: %lld KiB\n", kib(startResident));
    std::printf("resident memory at end: %lld KiB\n", kib(ProcessMeter::residentBytes()));
    std::printf("resident memory peak: %lld KiB\n", kib(ProcessMeter::peakResidentBytes()));
    return 0;
}
