// envpanel-cli watching 1..250 with three boards present (1, 128, 249, on the
// line model at 9600 baud) with the default time-out and retries: the time of
// a round, from one reading of the board at 1 to the next, for two rounds after
// the first. The anchor is the physical limit of one try per empty address:
// 247 x (the request's and the reply's wire time and the time-out). One ROW
// line for scripts/bench.
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace envpanel;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("ENVPANEL_BOARD_SIM", ENVPANEL_BOARD_SIM_PATH);
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    PtyBus bus;
    for (const int address : {1, 128, 249}) {
        boards.push_back(std::make_unique<BoardSimProcess>());
        if (!boards.back()->start({"--line-model", "--address", QString::number(address)})
            || !bus.attach(boards.back()->devicePath())) {
            std::fprintf(stderr, "watch_round: %s\n", qPrintable(boards.back()->errorString()));
            return 1;
        }
    }
    if (!bus.start())
        return 1;

    QProcess cli;
    cli.start(QStringLiteral(ENVPANEL_CLI_PATH), {"--port", bus.devicePath(), "read", "--address", "1-250",
                                                  "--count", "0", "--interval", "0", "--format", "csv", "--quiet"});
    if (!cli.waitForStarted(5000))
        return 1;
    // The first reading of the board at 1 begins the first whole round.
    QElapsedTimer clock;
    std::vector<qint64> atOne;
    QByteArray pending;
    QDeadlineTimer deadline(6 * 60 * 1000);
    while (atOne.size() < 4 && !deadline.hasExpired()
           && cli.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
        pending += cli.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.split(',').value(1) == "1") {
                if (atOne.empty())
                    clock.start();
                atOne.push_back(clock.elapsed());
            }
        }
    }
    ::kill(pid_t(cli.processId()), SIGTERM);
    cli.waitForFinished(5000);
    if (atOne.size() < 4) {
        std::fprintf(stderr, "watch_round: %zu readings of the board at 1\n", atOne.size());
        return 1;
    }
    const double round2 = double(atOne[2] - atOne[1]) / 1000.0, round3 = double(atOne[3] - atOne[2]) / 1000.0;
    const double round = (round2 + round3) / 2;
    // 8-byte request and 13-byte reply at ten bits a byte, and the 200 ms time-out.
    const double tryMs = (8 + 13) * 10 * 1000.0 / 9600 + 200;
    const double limit = 247 * tryMs / 1000.0;
    std::printf("ROW\tenvpanel-cli read --address 1-250, three boards, 9600 baud, defaults: a round (mean of 2)\t"
                "%.1f s\tphysical limit 247 x %.1f ms = %.1f s\t%.3f\t<= 55 s (a third of 165 s)\t%s\n",
                round, tryMs, limit, round / limit, round <= 55 ? "met" : "missed");
    return 0;
}
