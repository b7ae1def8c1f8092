// The window "批量设址" after a run of simulated boards, for the README: the
// boards are plugged into a bus one after another as the status line asks, and
// the window is saved once the last one has been taken off.
//
//   envpanel-commission-screenshot [--boards N] [--first A] REPORT.csv PICTURE.png
//   envpanel-commission-screenshot --cli PROGRAM [--boards N] [--first A] REPORT.csv
//
// With --cli the same run is made with envpanel-cli commission instead of the
// window, and what it prints goes to standard output and standard error as a
// shell session shows it, ended by SIGINT once the last board is off.
#include "commissionwindow/CommissionWindow.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include "PictureTool.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace envpanel;

// Both modes drive the same bus and the same board processes; they differ in who addresses the
// boards and in what tells the worker to plug or unplug: printed lines of the command, or the text
// of the window's status label. The exit status is 0 only if every board was taken off again and,
// in window mode, the picture was saved.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    envpanel::likeTheProgram(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("boards"), QStringLiteral("boards to address (default 5)"), QStringLiteral("N"),
                      QStringLiteral("5")});
    parser.addOption({QStringLiteral("first"), QStringLiteral("the first address (default 11)"), QStringLiteral("A"),
                      QStringLiteral("11")});
    parser.addOption({QStringLiteral("cli"), QStringLiteral("run envpanel-cli commission instead of the window"),
                      QStringLiteral("PROGRAM")});
    parser.addPositionalArgument(QStringLiteral("REPORT.csv"), QStringLiteral("the report the run writes"));
    parser.addPositionalArgument(QStringLiteral("PICTURE.png"), QStringLiteral("where the picture goes"));
    parser.process(app);
    const bool cli = parser.isSet(QStringLiteral("cli"));
    if (parser.positionalArguments().size() != (cli ? 1 : 2))
        return toolFailure(cli ? QStringLiteral("give the report file") : QStringLiteral("give the report file and the picture file"));
    const int count = parser.value(QStringLiteral("boards")).toInt();
    const int first = parser.value(QStringLiteral("first")).toInt();
    // The last address used is first + count - 1: the defaults 11 and 5 end at 15, while 247 and 5
    // would end at 251 and are refused. Text that is not a number becomes 0 in toInt and is
    // refused here too.
    if (count < 1 || first < 1 || first + count - 1 > 250)
        return toolFailure(QStringLiteral("--boards and --first must leave the addresses in 1..250"));

    PtyBus bus;
    bus.setCollisions(true);
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    // Every board is started at address 1 before the run begins, so no two untreated boards may be
    // on the bus together; both loops below attach one only when asked for it.
    for (int i = 0; i < count; ++i) {
        boards.push_back(std::make_unique<BoardSimProcess>());
        if (!boards.back()->start({QStringLiteral("--address"), QStringLiteral("1")}))
            return toolFailure(QStringLiteral("the simulated board did not start: ") + boards.back()->errorString());
    }
    if (!bus.start())
        return toolFailure(QStringLiteral("the bus did not start"));
    if (cli) {
        QProcess process;
        // Standard error passes straight through, but standard output stays a pipe, because the
        // loop below reads it to learn when to plug and unplug.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments{QStringLiteral("--port"), bus.devicePath(), QStringLiteral("commission"),
                                    QStringLiteral("--first"), QString::number(first), QStringLiteral("--report"),
                                    parser.positionalArguments().at(0)};
        std::printf("$ envpanel-cli %s\n", qPrintable(arguments.join(QLatin1Char(' '))));
        // Flushed before the child starts, since the child's standard error bypasses this buffer
        // and could otherwise appear above the command line.
        std::fflush(stdout);
        process.start(parser.value(QStringLiteral("cli")), arguments);
        if (!process.waitForStarted(5000))
            return toolFailure(process.errorString());
        QString out;
        qsizetype handled = 0;
        int plugged = 0;
        int taken = 0;
        // One limit for the whole run, not for each read: 5 boards get 45000 ms.
        QDeadlineTimer deadline(30000 + 3000 * count);
        // The loop ends when a wait brings no new output, be it that the time is up or that the
        // process has ended. The lower bound of 1 ms keeps the timeout positive once the deadline
        // has passed.
        while (process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            const QString more = QString::fromUtf8(process.readAllStandardOutput());
            std::fputs(more.toUtf8().constData(), stdout);
            std::fflush(stdout);
            out += more;
            const QStringList lines = out.split(QLatin1Char('\n'));
            // The last piece of the split is whatever follows the last newline, a line that may
            // still be growing, so it is left for a later pass. With "a\nb" only "a" is handled;
            // "b" is looked at once its newline has arrived.
            for (; handled + 1 < lines.size(); ++handled) {
                if (lines[handled] == QLatin1String("waiting for the next board")) {
                    if (plugged < count)
                        bus.attach(boards[std::size_t(plugged++)]->devicePath());
                } else if (lines[handled].endsWith(QLatin1String("take it off"))) {
                    // plugged was already advanced when the board was attached, so the one on the
                    // bus is at plugged - 1.
                    bus.detach(boards[std::size_t(plugged - 1)]->devicePath());
                    ++taken;
                }
            }
            // Waits for the prompt that follows the last removal, so that the transcript ends on
            // it. The ^C is printed by hand because a signal sent with kill is not echoed by a
            // terminal.
            if (taken == count && out.endsWith(QLatin1String("waiting for the next board\n"))) {
                std::printf("^C\n");
                std::fflush(stdout);
                ::kill(pid_t(process.processId()), SIGINT);
                break;
            }
        }
        process.waitForFinished(5000);
        std::printf("$ echo $?\n%d\n", process.exitCode());
        // The exit code of the command is only shown; the tool's own result depends on whether all
        // boards were taken off.
        return taken == count ? 0 : toolFailure(QStringLiteral("the run did not finish in time"));
    }

    SerialTransport transport;
    transport.setDevicePath(bus.devicePath());
    if (!transport.open())
        return toolFailure(transport.errorString());
    BoardMaster master(transport);
    CommissionWindow window(master, QStringLiteral("COM1"), [] { return false; });
    window.reportBox()->setText(parser.positionalArguments().at(0));
    window.nextAddressBox()->setValue(first);
    window.show();

    // The worker: does what the status line says.
    int plugged = 0;
    bool onLine = false; // a board is plugged in and not yet taken off
    // Stays 1 until the picture is saved, so closing the window early, which ends the event loop
    // with 0, still counts as a failure.
    int picture = 1;
    QTimer worker;
    QObject::connect(&worker, &QTimer::timeout, [&] {
        // The label is polled, so the same text is usually seen on several ticks, and each branch
        // must act only once for it. The first text asks for the next board to be connected, the
        // second for the current one to be taken off.
        const QString status = window.statusLine()->text();
        if (status.startsWith(QStringLiteral("请接入下一块板"))) {
            // The label can go on asking for a moment after a board was attached. Without this
            // return the next tick would plug in a second board beside it.
            if (onLine)
                return;
            if (plugged < count)
                onLine = bus.attach(boards[std::size_t(plugged++)]->devicePath());
            else if (window.boardTable()->rowCount() == count) {
                // Reached only when no board is left to plug in and the table has a row for each
                // one; until then the ticks do nothing and the time limit below decides. The run
                // is stopped first, so the picture shows the window after the stop.
                window.stopButton()->click();
                picture = window.grab().save(parser.positionalArguments().at(1)) ? 0 : 1;
                app.quit();
            }
        } else if (status.contains(QStringLiteral("请取下")) && onLine) {
            bus.detach(boards[std::size_t(plugged - 1)]->devicePath());
            onLine = false;
        }
    });
    worker.start(50);
    // Deferred so that the run starts from inside the event loop, with the worker's timer already
    // set.
    QTimer::singleShot(0, &window, [&] { window.startButton()->click(); });
    QTimer::singleShot(30000 + 3000 * count, &app, [&] {
        toolFailure(QStringLiteral("the run did not finish in time"));
        app.exit(1);
    });
    const int status = app.exec();
    // A non-zero status comes from the time limit and wins; otherwise the result of saving the
    // picture decides.
    return status != 0 ? status : picture;
}
