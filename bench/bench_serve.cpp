// What serve adds to a client's wait: the same read of the four registers,
// once straight on the line (libmodbus as the RTU master) and once through
// envpanel-cli serve (libmodbus as the Modbus TCP client), in turns, each on a
// simulated board of its own that takes the wire time at 9600 baud. Each read
// comes after 5 ms of quiet: the master keeps the line's silent interval
// (3.6 ms at 9600 baud) after the last frame, which libmodbus does not, and a
// read right after the last would measure that rule rather than serve.
//
//   envpanel-bench-serve [reads]
#include "Stats.h"
#include "support/BoardSimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "envpanel-bench-serve: %s\n", qPrintable(text));
    return 1;
}

// How long one read of the four registers takes, in nanoseconds; -1 when it fails.
double timedRead(modbus_t *ctx)
{
    constexpr timespec quiet{0, 5'000'000};
    nanosleep(&quiet, nullptr);
    std::uint16_t registers[4] = {};
    const std::int64_t start = bench::monotonicNs();
    const int got = modbus_read_registers(ctx, 0, 4, registers);
    return got == 4 ? double(bench::monotonicNs() - start) : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int reads = app.arguments().value(1, QStringLiteral("300")).toInt();
    if (reads < 10)
        return fail(QStringLiteral("usage: envpanel-bench-serve [reads >= 10]"));
    if (qEnvironmentVariableIsEmpty("ENVPANEL_BOARD_SIM"))
        qputenv("ENVPANEL_BOARD_SIM", ENVPANEL_BOARD_SIM_PATH);

    const QStringList board{QStringLiteral("--line-model"), QStringLiteral("--fixed"),
                            QStringLiteral("0929,11D7,0064,01C2")};
    envpanel::BoardSimProcess direct;
    envpanel::BoardSimProcess served;
    if (!direct.start(board) || !served.start(board))
        return fail(direct.errorString() + served.errorString());

    QProcess serve;
    serve.setReadChannel(QProcess::StandardError);
    serve.start(QStringLiteral(ENVPANEL_CLI_PATH),
                {QStringLiteral("--port"), served.devicePath(), QStringLiteral("serve"), QStringLiteral("--listen"),
                 QStringLiteral("0")});
    const QRegularExpression serving(QStringLiteral("on 127\\.0\\.0\\.1:(\\d+)\n"));
    QByteArray said;
    QDeadlineTimer deadline(10000);
    while (!serving.match(QString::fromUtf8(said)).hasMatch() && !deadline.hasExpired()) {
        serve.waitForReadyRead(int(deadline.remainingTime()));
        said += serve.readAllStandardError();
    }
    const int port = serving.match(QString::fromUtf8(said)).captured(1).toInt();
    if (port == 0)
        return fail(QStringLiteral("serve did not start: ") + QString::fromUtf8(said));

    modbus_t *line = modbus_new_rtu(qPrintable(direct.devicePath()), 9600, 'N', 8, 1);
    modbus_t *tcp = modbus_new_tcp("127.0.0.1", port);
    if (!line || !tcp || modbus_connect(line) != 0 || modbus_connect(tcp) != 0)
        return fail(QString::fromUtf8(modbus_strerror(errno)));
    modbus_set_slave(line, 1);
    modbus_set_slave(tcp, 1);

    std::vector<double> onLine;
    std::vector<double> throughServe;
    int failed = 0;
    for (int i = 0; i < reads; ++i) {
        // In turns, each first every other time, so that the machine's load falls on both.
        const double a = i % 2 ? timedRead(line) : timedRead(tcp);
        const double b = i % 2 ? timedRead(tcp) : timedRead(line);
        const double lineNs = i % 2 ? a : b;
        const double tcpNs = i % 2 ? b : a;
        if (lineNs < 0 || tcpNs < 0) {
            ++failed;
            continue;
        }
        onLine.push_back(lineNs);
        throughServe.push_back(tcpNs);
    }
    modbus_close(tcp);
    modbus_free(tcp);
    modbus_close(line);
    modbus_free(line);
    serve.terminate();
    serve.waitForFinished(5000);
    if (onLine.empty())
        return fail(QStringLiteral("no read succeeded"));

    const double goalNs = 1e6;
    for (const double p : {50.0, 95.0}) {
        const double served = bench::percentile(throughServe, p);
        const double anchor = bench::percentile(onLine, p);
        const std::string which = p == 50 ? "median" : "p95";
        bench::printRow("serve: a client's wait for the four registers (" + which + ", " + std::to_string(onLine.size())
                                + " reads each)",
                        bench::milliseconds(served) + " (+" + bench::milliseconds(served - anchor) + ")",
                        "the same read on the line (libmodbus RTU) " + bench::milliseconds(anchor), served / anchor,
                        "<= +1 ms", served - anchor <= goalNs);
    }
    if (failed > 0)
        bench::printNote("serve: " + std::to_string(failed) + " pairs of reads left out, one of them failed");
    return 0;
}
