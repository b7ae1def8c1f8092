// The window against the simulated board: the single read's round trip beside
// libmodbus on the same board, the round trip against the wire time at two baud
// rates, and the cyclic read's regularity, CPU time and memory.
//
//   envpanel-bench-window roundtrip [reads]
//   envpanel-bench-window wire BAUD [reads]
//   envpanel-bench-window cyclic [period-ms] [cycles]
#include "Stats.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTimer>

#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Registers 0..3 pinned, so that every reply of either master can be checked.
const QStringList fixedBoard{QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--fixed"),
                             QStringLiteral("0929,11D7,0064,01C2")};
const QString fixedValuesText = QStringLiteral("23.45,45.67,100,450");
constexpr std::uint16_t fixedRegisters[4] = {0x0929, 0x11D7, 0x0064, 0x01C2};

int fail(const QString &text)
{
    std::fprintf(stderr, "envpanel-bench-window: %s\n", qPrintable(text));
    return 1;
}

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double residentBytes()
{
    long size = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

std::string ms(double ns)
{
    return bench::milliseconds(ns);
}

// libmodbus as the peer master on the board's device.
modbus_t *openPeer(const QString &device, int baud, QString *error)
{
    const QByteArray path = device.toLocal8Bit();
    modbus_t *ctx = modbus_new_rtu(path.constData(), baud, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        *error = QStringLiteral("libmodbus cannot open %1: %2")
                     .arg(device, QString::fromLocal8Bit(modbus_strerror(errno)));
        if (ctx)
            modbus_free(ctx);
        return nullptr;
    }
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 1, 0);
    return ctx;
}

// One register read of 0..3; its time when it read the pinned values.
std::optional<qint64> peerRead(modbus_t *ctx)
{
    std::uint16_t regs[4] = {};
    const qint64 start = monotonicNs();
    const int got = modbus_read_registers(ctx, 0, 4, regs);
    const qint64 elapsed = monotonicNs() - start;
    if (got != 4 || std::memcmp(regs, fixedRegisters, sizeof regs) != 0)
        return std::nullopt;
    return elapsed;
}

// The window's single read and libmodbus's register read, taking turns on one board.
int roundTrip(int reads)
{
    WindowDriver driver;
    QString error;
    if (!driver.startBoard(fixedBoard, &error))
        return fail(error);

    // libmodbus opens the device first: the window's open marks the terminal
    // exclusive for opens that come after it.
    modbus_t *ctx = openPeer(driver.board().devicePath(), 9600, &error);
    if (!ctx)
        return fail(error);
    if (!driver.openWindow(&error))
        return fail(error);

    std::vector<double> window, peer;
    int windowErrors = 0, peerErrors = 0;
    constexpr int warmUp = 20;
    for (int i = 0; i < warmUp + reads; ++i) {
        const std::optional<qint64> t = driver.singleRead();
        if (!t || driver.valuesText() != fixedValuesText)
            ++windowErrors;
        else if (i >= warmUp)
            window.push_back(double(*t));

        const std::optional<qint64> p = peerRead(ctx);
        if (!p)
            ++peerErrors;
        else if (i >= warmUp)
            peer.push_back(double(*p));
    }
    modbus_close(ctx);
    modbus_free(ctx);

    const double wm = bench::median(window), pm = bench::median(peer);
    const double ratio = pm > 0 ? wm / pm : 0.0;
    bench::printRow("Poll round trip, median (no line model; " + std::to_string(window.size()) + " reads)",
                    ms(wm), "libmodbus " + ms(pm), ratio, "<= 1.0", ratio <= 1.0);
    const double wp = bench::percentile(window, 99), pp = bench::percentile(peer, 99);
    bench::printRow("Poll round trip, p99", ms(wp), "libmodbus " + ms(pp), pp > 0 ? std::optional<double>(wp / pp) : std::nullopt, "", {});
    if (windowErrors || peerErrors || driver.messages())
        bench::printNote(QStringLiteral("round trip: %1 window reads and %2 libmodbus reads failed or read wrong values; %3 message boxes")
                             .arg(windowErrors).arg(peerErrors).arg(driver.messages()).toStdString());
    bench::printNote("Poll round trip: window and libmodbus share one simulated board's device, reading in strict turns; "
                     "the window is shown (offscreen platform) and its time runs from the click on 单次 to the "
                     "receive event that wrote the four values.");
    return 0;
}

// The single read at a baud rate, the board taking the wire time of every byte.
int againstTheWire(int baud, int reads)
{
    WindowDriver driver;
    QString error;
    if (!driver.startBoard(fixedBoard + QStringList{QStringLiteral("--line-model")}, &error))
        return fail(error);
    // libmodbus at the same rate on the same board tells the board's own
    // modelling apart from the window's share.
    modbus_t *ctx = openPeer(driver.board().devicePath(), baud, &error);
    if (!ctx)
        return fail(error);
    if (!driver.openWindow(&error))
        return fail(error);
    if (!driver.chooseBaudRate(baud))
        return fail(QStringLiteral("cannot choose %1 baud in the window").arg(baud));

    std::vector<double> times, peer;
    int errors = 0, peerErrors = 0;
    for (int i = 0; i < reads + 5; ++i) {
        const std::optional<qint64> t = driver.singleRead();
        if (!t || driver.valuesText() != fixedValuesText)
            ++errors;
        else if (i >= 5)
            times.push_back(double(*t));
        const std::optional<qint64> p = peerRead(ctx);
        if (!p)
            ++peerErrors;
        else if (i >= 5)
            peer.push_back(double(*p));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    // An 8-byte request, a 13-byte reply, 10 bits a byte, one 3.5-character silence.
    const double limitNs = (8 + 13 + 3.5) * 10.0 / baud * 1e9;
    const double m = bench::median(times), p = bench::percentile(times, 99);
    const std::string rate = std::to_string(baud);
    bench::printRow("Against the wire at " + rate + " baud, median (" + std::to_string(times.size()) + " reads)",
                    ms(m), "wire time " + bench::milliseconds(limitNs, 2), m / limitNs, "<= 1.05", m / limitNs <= 1.05);
    bench::printRow("Against the wire at " + rate + " baud, p99", ms(p), "wire time " + bench::milliseconds(limitNs, 2),
                    p / limitNs, "", {});
    const double pm = bench::median(peer);
    bench::printRow("Against the wire at " + rate + " baud: libmodbus, median (same board, in turns)", ms(pm),
                    "wire time " + bench::milliseconds(limitNs, 2), pm / limitNs, "", {});
    if (errors || peerErrors || driver.messages())
        bench::printNote(QStringLiteral("wire at %1: %2 window reads and %3 libmodbus reads failed or read wrong values; %4 message boxes")
                             .arg(baud).arg(errors).arg(peerErrors).arg(driver.messages()).toStdString());
    return 0;
}

// "循环" at periodMs for cycles ticks.
int cyclic(int periodMs, int cycles)
{
    WindowDriver driver;
    QString error;
    if (!driver.start(QStringList{QStringLiteral("--line-model")}, &error))
        return fail(error);
    frmMain &window = driver.window();
    frmMainUi &ui = window.controls();

    std::vector<qint64> ticks;
    ticks.reserve(size_t(cycles));
    QEventLoop loop;
    QObject::connect(&window.pollTimer(), &QTimer::timeout, &window, [&] {
        ticks.push_back(driver.clock().nsecsElapsed());
        if (int(ticks.size()) >= cycles)
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });

    const double residentBefore = residentBytes();
    const int handledBefore = driver.repliesHandled(), decodedBefore = driver.repliesDecoded();
    const qint64 wallStart = monotonicNs(), cpuStart = cpuNs();
    ui.txtTimerSet->setText(QString::number(periodMs));
    ui.cmdOneM->click();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(periodMs * cycles * 2 + 5000);
    loop.exec();
    ui.cmdStopOnce->click();
    // The last request's reply is still on its way.
    const int requests = int(ui.lblCounter->text().toLongLong()) - 1;
    QTimer last;
    last.setSingleShot(true);
    QEventLoop tail;
    QObject::connect(&last, &QTimer::timeout, &tail, &QEventLoop::quit);
    QObject::connect(&window, &frmMain::replyHandled, &tail, [&] {
        if (driver.repliesHandled() - handledBefore >= requests)
            tail.quit();
    });
    if (driver.repliesHandled() - handledBefore < requests) {
        last.start(1000);
        tail.exec();
    }
    const qint64 cpu = cpuNs() - cpuStart, wall = monotonicNs() - wallStart;
    const double residentAfter = residentBytes();

    const int replies = driver.repliesDecoded() - decodedBefore;
    std::vector<double> intervals;
    for (size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(double(ticks[i] - ticks[i - 1]));
    const double share = double(cpu) / double(wall);
    const double growth = residentAfter - residentBefore;
    const std::string period = std::to_string(periodMs);
    const double answered = requests > 0 ? double(replies) / requests : 0;

    char text[128];
    std::snprintf(text, sizeof text, "%d replies / %d requests", replies, requests);
    bench::printRow("Cyclic " + period + " ms: replies decoded / requests sent (" + std::to_string(ticks.size()) + " ticks)",
                    text, "1.000", answered, "= 1.000", replies == requests && requests > 0);
    const double im = bench::median(intervals), ip = bench::percentile(intervals, 99);
    bench::printRow("Cyclic " + period + " ms: tick interval, median", ms(im), period + " ms period", im / (periodMs * 1e6), "", {});
    bench::printRow("Cyclic " + period + " ms: tick interval, p99", ms(ip), "55 ms", ip / 55e6, "<= 1.0", ip <= 55e6);
    bench::printRow("Cyclic " + period + " ms: CPU time per cycle", ms(double(cpu) / std::max<size_t>(1, ticks.size())),
                    "", {}, "", {});
    std::snprintf(text, sizeof text, "%.3f %%", share * 100);
    bench::printRow("Cyclic " + period + " ms: CPU share of one core", text, "1 %", share / 0.01, "< 1.0", share < 0.01);
    std::snprintf(text, sizeof text, "%.1f -> %.1f MiB (%+.0f KiB)", residentBefore / 1048576, residentAfter / 1048576, growth / 1024);
    bench::printRow("Cyclic " + period + " ms: resident memory", text, "1 MiB growth", growth / 1048576, "< 1.0", growth < 1048576);
    bench::printNote("Cyclic: the simulated board models the line at 9600 baud (--line-model); requests are the cycle "
                     "counter less one, replies the receive events that decoded and lit the green lamp.");
    if (driver.messages())
        bench::printNote(QStringLiteral("cyclic: %1 message boxes").arg(driver.messages()).toStdString());
    return 0;
}

int number(const QStringList &args, int index, int fallback)
{
    return index < args.size() ? args[index].toInt() : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    // Headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("roundtrip"))
        return roundTrip(number(args, 2, 1000));
    if (mode == QLatin1String("wire"))
        return againstTheWire(number(args, 2, 9600), number(args, 3, 200));
    if (mode == QLatin1String("cyclic"))
        return cyclic(number(args, 2, 50), number(args, 3, 2000));
    std::fprintf(stderr, "usage: envpanel-bench-window roundtrip [reads] | wire BAUD [reads] | cyclic [period-ms] [cycles]\n");
    return 2;
}
