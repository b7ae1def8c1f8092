// The window against the simulated board, each figure beside a peer on the same
// board in the same run: the single read beside a raw master (the floor of a
// pseudo-terminal round trip) and libmodbus; the read against the wire at a baud
// rate beside libmodbus; the cyclic read's regularity, memory and CPU time
// beside mbpoll's. The board's values change with every reply, so that no
// "only when changed" shortcut of the window applies.
//
//   envpanel-bench-window roundtrip [reads]
//   envpanel-bench-window wire BAUD [reads]
//   envpanel-bench-window screen BAUD [reads]    (under X: click and values at the server)
//   envpanel-bench-window cli [cycles] [turns]   (envpanel-cli's CPU time beside mbpoll's)
//   envpanel-bench-window cliwire BAUD [runs]    (envpanel-cli read beside a libmodbus master)
//   envpanel-bench-window cyclic [period-ms] [cycles] [turns] [mbpoll-cycles]
//
// Under the xcb platform, ENVPANEL_BENCH_X_PID names the X server whose CPU
// time is reported beside the window's.
#include "ChildRun.h"
#include "ScreenWatch.h"
#include "Stats.h"
#include "WindowClock.h"

#include "core/Crc16.h"
#include "support/BoardSimProcess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <modbus.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

using namespace envpanel;

namespace {

const QStringList changingBoard{QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--changing")};

int fail(const QString &text)
{
    std::fprintf(stderr, "envpanel-bench-window: %s\n", qPrintable(text));
    return 1;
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

// User and system time of another process, in ns (clock-tick resolution).
std::optional<qint64> processCpuNs(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "r");
    if (!f)
        return std::nullopt;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The name in parentheses may hold blanks; the fields count from its end.
    const char *rest = read ? std::strrchr(line, ')') : nullptr;
    if (!rest)
        return std::nullopt;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return std::nullopt;
    return qint64((user + system) * 1000000000ULL / (unsigned long long)sysconf(_SC_CLK_TCK));
}

std::string ms(double ns, int decimals = 3)
{
    return bench::milliseconds(ns, decimals);
}

std::string us(double ns)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f µs", ns / 1e3);
    return text;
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

std::optional<qint64> peerRead(modbus_t *ctx)
{
    std::uint16_t regs[4] = {};
    // A reply the window left on the line would be read as this one's.
    modbus_flush(ctx);
    const qint64 start = bench::monotonicNs();
    const int got = modbus_read_registers(ctx, 0, 4, regs);
    const qint64 elapsed = bench::monotonicNs() - start;
    if (got != 4)
        return std::nullopt;
    return elapsed;
}

// The floor: write the request, poll, read the reply, on a plain descriptor.
class RawMaster
{
public:
    ~RawMaster()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString &device, QString *error)
    {
        m_fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios raw{};
        if (m_fd < 0 || tcgetattr(m_fd, &raw) != 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(device, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        cfmakeraw(&raw);
        cfsetspeed(&raw, B9600);
        raw.c_cflag |= CLOCAL | CREAD;
        tcsetattr(m_fd, TCSANOW, &raw);
        return true;
    }

    std::optional<qint64> read()
    {
        static const std::uint8_t request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x04, 0x44, 0x09};
        std::uint8_t reply[64];
        std::size_t got = 0;
        const qint64 start = bench::monotonicNs();
        if (::write(m_fd, request, sizeof request) != ssize_t(sizeof request))
            return std::nullopt;
        while (got < 13) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return std::nullopt;
            const ssize_t n = ::read(m_fd, reply + got, sizeof reply - got);
            if (n <= 0)
                return std::nullopt;
            got += std::size_t(n);
        }
        const qint64 elapsed = bench::monotonicNs() - start;
        if (got != 13 || !envpanel::checksumHolds(std::span<const std::uint8_t>(reply, got)))
            return std::nullopt;
        return elapsed;
    }

private:
    int m_fd = -1;
};

// The window's single read, libmodbus's register read and the raw master's,
// taking turns on one board.
int roundTrip(int reads)
{
    WindowHarness harness;
    WindowClock driver(harness);
    QString error;
    if (!harness.startBoard(changingBoard))
        return fail(harness.board().errorString());

    // The peers open the device first: the window's open marks the terminal
    // exclusive for opens that come after it.
    RawMaster raw;
    if (!raw.open(harness.board().devicePath(), &error))
        return fail(error);
    modbus_t *ctx = openPeer(harness.board().devicePath(), 9600, &error);
    if (!ctx)
        return fail(error);
    if (!driver.openWindow(&error))
        return fail(error);

    std::vector<double> window, peer, floor;
    int windowErrors = 0, peerErrors = 0, rawErrors = 0;
    constexpr int warmUp = 20;
    for (int i = 0; i < warmUp + reads; ++i) {
        const std::optional<qint64> t = driver.singleRead();
        if (!t)
            ++windowErrors;
        else if (i >= warmUp)
            window.push_back(double(*t));

        const std::optional<qint64> p = peerRead(ctx);
        if (!p)
            ++peerErrors;
        else if (i >= warmUp)
            peer.push_back(double(*p));

        const std::optional<qint64> r = raw.read();
        if (!r)
            ++rawErrors;
        else if (i >= warmUp)
            floor.push_back(double(*r));
    }
    modbus_close(ctx);
    modbus_free(ctx);

    const double wm = bench::median(window), pm = bench::median(peer), rm = bench::median(floor);
    const double ratio = rm > 0 ? wm / rm : 0.0;
    bench::printRow("Poll round trip, 单次 to the four new values painted, median (" + std::to_string(window.size())
                        + " reads)",
                    ms(wm), "raw write/poll/read " + ms(rm), ratio, "<= 1.5", ratio <= 1.5);
    bench::printRow("Poll round trip: libmodbus, median", ms(pm), "raw write/poll/read " + ms(rm),
                    rm > 0 ? std::optional<double>(pm / rm) : std::nullopt, "", {});
    const double wp = bench::percentile(window, 99), rp = bench::percentile(floor, 99);
    bench::printRow("Poll round trip, p99", ms(wp), "raw " + ms(rp), rp > 0 ? std::optional<double>(wp / rp) : std::nullopt,
                    "", {});
    if (windowErrors || peerErrors || rawErrors || driver.messages())
        bench::printNote(QStringLiteral("round trip: %1 window reads, %2 libmodbus reads and %3 raw reads failed; %4 message boxes")
                             .arg(windowErrors).arg(peerErrors).arg(rawErrors).arg(driver.messages()).toStdString());
    bench::printNote("Poll round trip: the window (shown, offscreen platform), libmodbus and a raw master (write, "
                     "poll, read on a plain descriptor) share one simulated board without the line model, reading in "
                     "strict turns; the board's values change with every reply, and the window's time runs from the "
                     "click on 单次 until all four value boxes have painted their new texts.");
    return 0;
}

// Modbus RTU's silent interval: 3.5 characters up to 19200 baud, 1.75 ms above.
double silenceNs(int baud)
{
    return baud > 19200 ? 1.75e6 : 3.5 * 10.0 / baud * 1e9;
}

// The single read at a baud rate, the board taking the wire time of every byte
// and handing bytes on in FIFO chunks.
int againstTheWire(int baud, int reads)
{
    WindowHarness harness;
    WindowClock driver(harness);
    QString error;
    if (!harness.startBoard(changingBoard + QStringList{QStringLiteral("--line-model")}))
        return fail(harness.board().errorString());
    modbus_t *ctx = openPeer(harness.board().devicePath(), baud, &error);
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
        if (!t)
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
    // An 8-byte request, a 13-byte reply, 10 bits a byte, one silent interval.
    const double wireNs = (8 + 13) * 10.0 / baud * 1e9 + silenceNs(baud);
    const double m = bench::median(times), pm = bench::median(peer);
    const std::string rate = std::to_string(baud);
    const std::string wire = "wire " + ms(wireNs, 2);
    bench::printRow("Against the wire at " + rate + " baud (FIFO 16), median (" + std::to_string(times.size())
                        + " reads); " + wire,
                    ms(m) + " (" + bench::ratioText(m / wireNs) + " x wire)",
                    "libmodbus " + ms(pm) + " (" + bench::ratioText(pm / wireNs) + " x wire)", m / pm, "<= 1.02",
                    m / pm <= 1.02);
    if (errors || peerErrors || driver.messages())
        bench::printNote(QStringLiteral("wire at %1: %2 window reads and %3 libmodbus reads failed; %4 message boxes")
                             .arg(baud).arg(errors).arg(peerErrors).arg(driver.messages()).toStdString());
    return 0;
}

// The single read as the operator sees it, at a baud rate on a board that models
// the line: the pointer's click on "单次" goes to the X server through XTest, and
// the read ends when the server has drawn all four value boxes anew (Damage),
// beside libmodbus's register read at the same rate on the same board, in turns.
int onTheScreen(int baud, int reads)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return fail(QStringLiteral("screen needs an X server (QT_QPA_PLATFORM=xcb)"));
    WindowHarness harness;
    WindowClock driver(harness);
    QString error;
    if (!harness.startBoard(changingBoard + QStringList{QStringLiteral("--line-model")}))
        return fail(harness.board().errorString());
    modbus_t *ctx = openPeer(harness.board().devicePath(), baud, &error);
    if (!ctx)
        return fail(error);
    if (!driver.openWindow(&error))
        return fail(error);
    if (!driver.chooseBaudRate(baud))
        return fail(QStringLiteral("cannot choose %1 baud in the window").arg(baud));
    frmMain &window = harness.window();
    ScreenWatch screen;
    if (!screen.watch(window.winId(), &error))
        return fail(error);
    QPushButton *button = harness.ui().comDoOnce;
    std::array<QRect, 4> boxes;
    for (size_t i = 0; i < boxes.size(); ++i) {
        QLineEdit *box = harness.ui().txtValue[i];
        boxes[i] = QRect(box->mapTo(&window, QPoint(0, 0)), box->size());
    }
    screen.moveTo(button->mapToGlobal(button->rect().center()));
    driver.settle(100);

    // Runs the event loop until done() holds or timeoutMs has passed.
    const auto waitUntil = [](const std::function<bool()> &done, int timeoutMs, auto *sender, auto signal) {
        if (done())
            return true;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        const QMetaObject::Connection c = QObject::connect(sender, signal, &loop, [&] {
            if (done())
                loop.quit();
        });
        deadline.start(timeoutMs);
        loop.exec();
        QObject::disconnect(c);
        return done();
    };

    // Where a read's time goes: the release to the click's handler, the click
    // to the reading taken from the reply, the reading to the server's drawing.
    qint64 clickedAt = 0, acceptedAt = 0;
    QObject::connect(button, &QPushButton::clicked, &window, [&] { clickedAt = bench::monotonicNs(); });
    QObject::connect(&window, &frmMain::readingAccepted, &window, [&] { acceptedAt = bench::monotonicNs(); });
    std::vector<double> toClick, toReading, toScreen;

    std::vector<double> times, peer;
    int errors = 0, peerErrors = 0;
    for (int i = 0; i < reads + 5; ++i) {
        // The press first, taken by the window; the click is its release.
        screen.button(true);
        const bool pressed = waitUntil([&] { return button->isDown(); }, 1000, button, &QPushButton::pressed);
        const std::size_t seen = screen.count();
        const qint64 releasedAt = bench::monotonicNs();
        screen.button(false);
        qint64 shownAt = 0;
        const auto allDrawn = [&] {
            std::array<bool, 4> drawn{};
            for (const ScreenWatch::Damage &d : screen.since(seen)) {
                for (size_t b = 0; b < boxes.size(); ++b) {
                    if (!drawn[b] && d.rect.intersects(boxes[b])) {
                        drawn[b] = true;
                        shownAt = std::max(shownAt, qint64(d.at));
                    }
                }
            }
            return std::all_of(drawn.begin(), drawn.end(), [](bool b) { return b; });
        };
        const bool shown = pressed && waitUntil(allDrawn, 3000, &screen, &ScreenWatch::damaged);
        if (!shown)
            ++errors;
        else if (i >= 5) {
            times.push_back(double(shownAt - releasedAt));
            toClick.push_back(double(clickedAt - releasedAt));
            toReading.push_back(double(acceptedAt - clickedAt));
            toScreen.push_back(double(shownAt - acceptedAt));
        }
        // What the window drew after the values is no part of the next read.
        driver.settle(20);
        const std::optional<qint64> p = peerRead(ctx);
        if (!p)
            ++peerErrors;
        else if (i >= 5)
            peer.push_back(double(*p));
    }
    modbus_close(ctx);
    modbus_free(ctx);
    const double wireNs = (8 + 13) * 10.0 / baud * 1e9 + silenceNs(baud);
    const double m = bench::median(times), pm = bench::median(peer);
    bench::printRow("Click to values on the screen at " + std::to_string(baud) + " baud (XTest click to Damage), median ("
                        + std::to_string(times.size()) + " reads); wire " + ms(wireNs, 2),
                    ms(m) + " (" + bench::ratioText(m / wireNs) + " x wire)",
                    "libmodbus " + ms(pm) + " (" + bench::ratioText(pm / wireNs) + " x wire)", m / pm, "<= 1.02",
                    m / pm <= 1.02);
    bench::printNote("Click to values at " + std::to_string(baud) + " baud, medians: the release to the click's handler "
                     + ms(bench::median(toClick)) + ", the click to the reading taken from the reply "
                     + ms(bench::median(toReading)) + ", the reading to the last value box drawn by the X server "
                     + ms(bench::median(toScreen)));
    if (errors || peerErrors || driver.messages())
        bench::printNote(QStringLiteral("screen at %1: %2 window reads and %3 libmodbus reads failed; %4 message boxes")
                             .arg(baud).arg(errors).arg(peerErrors).arg(driver.messages()).toStdString());
    return 0;
}

// mbpoll polling the same four registers; its CPU time and the polls it printed.
struct PeerRun
{
    qint64 cpuNs = 0;
    int polls = 0;
    bool ok = false;
};

PeerRun runMbpoll(const QString &device, int polls)
{
    std::vector<std::string> arguments{"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-0",
                                       "-r", "0", "-c", "4", "-l", "50"};
    if (polls <= 1)
        arguments.push_back("-1");
    arguments.push_back(device.toStdString());
    // Each poll prints its four registers, the last of them ending it; on
    // SIGINT mbpoll counts the replies it took.
    const auto printed = [](const std::string &out) {
        int count = 0;
        for (size_t at = out.find("\n[3]:"); at != std::string::npos; at = out.find("\n[3]:", at + 1))
            ++count;
        return count;
    };
    const bench::ChildRun child = bench::runChild(arguments, [&](const std::string &out) {
        return polls > 1 && printed(out) >= polls;
    });
    PeerRun run;
    run.polls = printed(child.out);
    int sent = 0, got = 0;
    const size_t summary = child.out.find(" frames transmitted, ");
    if (summary != std::string::npos) {
        const size_t line = child.out.rfind('\n', summary);
        if (std::sscanf(child.out.c_str() + (line == std::string::npos ? 0 : line + 1),
                        "%d frames transmitted, %d received", &sent, &got) == 2)
            run.polls = got;
    }
    run.cpuNs = child.cpuNs;
    run.ok = child.exited && run.polls > 0;
    return run;
}

QString programBeside(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// The plain window (plain_window.cpp) cycling on the device: its CPU time from its
// first tick to the tick after its last cycle, and the cycles, requests and replies.
struct PlainRun
{
    qint64 cpuNs = 0;
    int cycles = 0;
    int requests = 0;
    int replies = 0;
    bool ok = false;
};

PlainRun runPlainWindow(const QString &device, int periodMs, int cycles)
{
    const bench::ChildRun child = bench::runChild({programBeside("envpanel-bench-plain-window").toStdString(),
                                                   device.toStdString(), std::to_string(periodMs),
                                                   std::to_string(cycles)});
    PlainRun run;
    long long cpu = 0;
    if (child.exited && child.status == 0
        && std::sscanf(child.out.c_str(), "%lld %d %d %d", &cpu, &run.cycles, &run.requests, &run.replies) == 4) {
        run.cpuNs = cpu;
        run.ok = run.cycles > 0;
    }
    return run;
}

// "循环" at periodMs for cycles ticks in turns with mbpoll on the same board:
// the window polls cycles / turns ticks, closes its port, and mbpoll polls
// peerCycles / turns times; the window's CPU counts only its own turns.
int cyclic(int periodMs, int cycles, int turns, int peerCycles)
{
    const QString platform = QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("Xvfb")
                                                                                      : QGuiApplication::platformName();
    const std::string label = "Cyclic " + std::to_string(periodMs) + " ms, " + platform.toStdString();
    const pid_t xServer = pid_t(qEnvironmentVariableIntValue("ENVPANEL_BENCH_X_PID"));

    WindowHarness harness;
    WindowClock driver(harness);
    QString error;
    if (!harness.startBoard(changingBoard + QStringList{QStringLiteral("--line-model")}))
        return fail(harness.board().errorString());
    if (!driver.openWindow(&error))
        return fail(error);
    frmMain &window = harness.window();
    frmMainUi &ui = window.controls();
    const QString device = harness.board().devicePath();

    std::vector<double> intervals;
    qint64 cpu = 0, wall = 0, xCpu = 0;
    int requests = 0, replies = 0, ticksTotal = 0;
    bool xKnown = xServer > 0;
    qint64 peerCpu = 0;
    int peerPolls = 0, peerFailures = 0;
    qint64 plainCpu = 0, xPlainCpu = 0;
    int plainCycles = 0, plainReplies = 0, plainRequests = 0, plainFailures = 0;
    const double residentBefore = residentBytes();
    const int turnCycles = std::max(1, cycles / turns), peerTurnPolls = std::max(2, peerCycles / turns);

    for (int turn = 0; turn < turns; ++turn) {
        if (turn > 0 && !driver.openPort())
            return fail(QStringLiteral("the window did not reopen its port: %1").arg(window.serialControl().errorString()));
        driver.settle(100);

        std::vector<qint64> ticks;
        ticks.reserve(size_t(turnCycles));
        QEventLoop loop;
        const QMetaObject::Connection tick = QObject::connect(&window.pollTimer(), &QTimer::timeout, &window, [&] {
            ticks.push_back(driver.clock().nsecsElapsed());
            if (int(ticks.size()) >= turnCycles)
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        const int handledBefore = driver.repliesHandled(), decodedBefore = driver.repliesDecoded();
        const std::optional<qint64> xBefore = xKnown ? processCpuNs(xServer) : std::nullopt;
        const qint64 wallStart = bench::monotonicNs(), cpuStart = bench::cpuNs();
        ui.txtTimerSet->setText(QString::number(periodMs));
        ui.cmdOneM->click();
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(periodMs * turnCycles * 2 + 5000);
        loop.exec();
        ui.cmdStopOnce->click();
        QObject::disconnect(tick);
        // The last request's reply is still on its way.
        const int turnRequests = int(ui.lblCounter->text().toLongLong()) - 1;
        QEventLoop tail;
        QTimer last;
        last.setSingleShot(true);
        QObject::connect(&last, &QTimer::timeout, &tail, &QEventLoop::quit);
        const QMetaObject::Connection handled = QObject::connect(&window, &frmMain::replyHandled, &tail, [&] {
            if (driver.repliesHandled() - handledBefore >= turnRequests)
                tail.quit();
        });
        if (driver.repliesHandled() - handledBefore < turnRequests) {
            last.start(1000);
            tail.exec();
        }
        QObject::disconnect(handled);
        cpu += bench::cpuNs() - cpuStart;
        wall += bench::monotonicNs() - wallStart;
        const std::optional<qint64> xAfter = xKnown ? processCpuNs(xServer) : std::nullopt;
        if (xBefore && xAfter)
            xCpu += *xAfter - *xBefore;
        else
            xKnown = false;
        requests += turnRequests;
        replies += driver.repliesDecoded() - decodedBefore;
        ticksTotal += int(ticks.size());
        for (size_t i = 1; i < ticks.size(); ++i)
            intervals.push_back(double(ticks[i] - ticks[i - 1]));

        // mbpoll's turn: the window lets go of the port, as the operator would.
        driver.closePort();
        driver.settle(50);
        bench::flushLine(device.toStdString());
        const PeerRun once = runMbpoll(device, 1);
        const PeerRun polling = runMbpoll(device, peerTurnPolls);
        if (once.ok && polling.ok && polling.polls > 1) {
            peerCpu += polling.cpuNs - once.cpuNs;
            peerPolls += polling.polls - 1;
        } else {
            ++peerFailures;
        }

        // The plain window's turn, on the same board and display.
        bench::flushLine(device.toStdString());
        const std::optional<qint64> xPlainBefore = xKnown ? processCpuNs(xServer) : std::nullopt;
        const PlainRun plain = runPlainWindow(device, periodMs, turnCycles);
        const std::optional<qint64> xPlainAfter = xKnown ? processCpuNs(xServer) : std::nullopt;
        if (plain.ok && xPlainBefore && xPlainAfter)
            xPlainCpu += *xPlainAfter - *xPlainBefore;
        if (plain.ok) {
            plainCpu += plain.cpuNs;
            plainCycles += plain.cycles;
            plainReplies += plain.replies;
            plainRequests += plain.requests;
        } else {
            ++plainFailures;
        }
        bench::flushLine(device.toStdString());
    }
    const double residentAfter = residentBytes();

    const double share = double(cpu) / double(wall);
    const double growth = residentAfter - residentBefore;
    const double answered = requests > 0 ? double(replies) / requests : 0;
    const double perCycle = double(cpu) / std::max(1, ticksTotal);
    const double peerPerCycle = peerPolls > 0 ? double(peerCpu) / peerPolls : 0;

    char text[128];
    std::snprintf(text, sizeof text, "%d replies / %d requests", replies, requests);
    bench::printRow(label + ": replies decoded / requests sent (" + std::to_string(ticksTotal) + " ticks)", text,
                    "1.000", answered, "= 1.000", replies == requests && requests > 0);
    const double ip = bench::percentile(intervals, 99);
    bench::printRow(label + ": tick interval, p99 (median " + ms(bench::median(intervals), 2) + ")", ms(ip, 2),
                    "55 ms", ip / 55e6, "<= 1.0", ip <= 55e6);
    const double plainPerCycle = plainCycles > 0 ? double(plainCpu) / plainCycles : 0;
    if (plainCycles > 0) {
        bench::printRow(label + ": CPU time per cycle", us(perCycle),
                        "plain Qt window " + us(plainPerCycle) + " (" + std::to_string(plainCycles)
                            + " cycles, in turns)",
                        perCycle / plainPerCycle, "<= 1.0", perCycle <= plainPerCycle);
    } else {
        bench::printRow(label + ": CPU time per cycle", us(perCycle), "the plain window did not run", {}, "<= 1.0", {});
    }
    if (peerPolls > 0)
        bench::printRow(label + ": CPU time per cycle beside mbpoll's, which draws nothing", us(perCycle),
                        "mbpoll " + us(peerPerCycle) + " a poll (" + std::to_string(peerPolls) + " polls, in turns)",
                        perCycle / peerPerCycle, "", {});
    std::snprintf(text, sizeof text, "%.3f %%", share * 100);
    bench::printRow(label + ": CPU share of one core", text, "1 %", share / 0.01, "< 1.0", share < 0.01);
    if (xKnown) {
        std::snprintf(text, sizeof text, "%.3f %%", double(xCpu) / double(wall) * 100);
        bench::printRow(label + ": the X server's CPU per cycle, beside the window's", us(double(xCpu) / std::max(1, ticksTotal)),
                        "share " + std::string(text), {}, "", {});
        if (plainCycles > 0) {
            // The plain window's turns include its start and end, a few hundred
            // milliseconds of the server's time among some 25 s.
            const double xPlain = double(xPlainCpu) / plainCycles;
            bench::printRow(label + ": the X server's CPU per cycle for the window, beside that for the plain window",
                            us(double(xCpu) / std::max(1, ticksTotal)), "plain Qt window " + us(xPlain),
                            xPlain > 0 ? std::optional<double>(double(xCpu) / std::max(1, ticksTotal) / xPlain)
                                       : std::nullopt,
                            "", {});
        }
    }
    std::snprintf(text, sizeof text, "%.1f -> %.1f MiB (%+.0f KiB)", residentBefore / 1048576, residentAfter / 1048576,
                  growth / 1024);
    bench::printRow(label + ": resident memory", text, "1 MiB growth", growth / 1048576, "< 1.0", growth < 1048576);
    if (plainFailures || plainReplies != plainRequests)
        bench::printNote(label + ": plain window: " + std::to_string(plainFailures) + " turns failed, "
                         + std::to_string(plainReplies) + " replies to " + std::to_string(plainRequests) + " requests");
    if (peerFailures)
        bench::printNote(label + ": " + std::to_string(peerFailures) + " mbpoll turns failed");
    if (driver.messages())
        bench::printNote(QStringLiteral("%1: %2 message boxes").arg(QString::fromStdString(label)).arg(driver.messages()).toStdString());
    return 0;
}

std::vector<std::string> cliRead(const QString &device, int baud, int count)
{
    std::vector<std::string> arguments{programBeside("envpanel-cli").toStdString(), "--port", device.toStdString(),
                                       "--baud", std::to_string(baud), "read"};
    if (count > 1)
        arguments.insert(arguments.end(), {"--count", std::to_string(count), "--interval", "50"});
    return arguments;
}

// envpanel-cli beside mbpoll on one board that models the line, in turns, the
// line flushed before each: the CPU time a cycle of "read --count N --interval
// 50" against mbpoll's a poll (each less a one-shot run of itself, so that the
// start is left out), and a one-shot read's whole CPU time against mbpoll -1's.
int cliCycles(int cycles, int turns)
{
    BoardSimProcess board;
    if (!board.start(changingBoard + QStringList{QStringLiteral("--line-model")}))
        return fail(board.errorString());
    const QString device = board.devicePath();
    const std::string line = device.toStdString();
    const int perTurn = std::max(2, cycles / turns);
    qint64 cliCpu = 0, peerCpu = 0;
    int cliCycles = 0, peerPolls = 0, failures = 0;
    std::vector<double> cliOnce, peerOnce, qtFloor;
    for (int turn = 0; turn < turns; ++turn) {
        const bench::ChildRun floor = bench::runChild({programBeside("envpanel-bench-qt-floor").toStdString()});
        if (floor.exited && floor.status == 0)
            qtFloor.push_back(double(floor.cpuNs));
        bench::flushLine(line);
        const bench::ChildRun once = bench::runChild(cliRead(device, 9600, 1));
        bench::flushLine(line);
        const bench::ChildRun many = bench::runChild(cliRead(device, 9600, perTurn));
        const int lines = int(std::count(many.out.begin(), many.out.end(), '\n'));
        if (once.exited && once.status == 0 && many.exited && many.status == 0 && lines == perTurn) {
            cliCpu += many.cpuNs - once.cpuNs;
            cliCycles += perTurn - 1;
            cliOnce.push_back(double(once.cpuNs));
        } else {
            ++failures;
        }
        bench::flushLine(line);
        const PeerRun peerOne = runMbpoll(device, 1);
        bench::flushLine(line);
        const PeerRun peerMany = runMbpoll(device, perTurn);
        if (peerOne.ok && peerMany.ok && peerMany.polls > 1) {
            peerCpu += peerMany.cpuNs - peerOne.cpuNs;
            peerPolls += peerMany.polls - 1;
            peerOnce.push_back(double(peerOne.cpuNs));
        } else {
            ++failures;
        }
    }
    if (cliCycles == 0 || peerPolls == 0)
        return fail(QStringLiteral("envpanel-cli or mbpoll did not read the board"));
    const double c = double(cliCpu) / cliCycles, p = double(peerCpu) / peerPolls;
    bench::printRow("envpanel-cli read --count " + std::to_string(perTurn) + " --interval 50: CPU time a cycle ("
                        + std::to_string(cliCycles) + " cycles, in turns)",
                    us(c), "mbpoll -l 50 " + us(p) + " a poll (" + std::to_string(peerPolls) + " polls)", c / p,
                    "<= 1.5", c <= 1.5 * p);
    const double co = bench::median(cliOnce), po = bench::median(peerOnce);
    bench::printRow("envpanel-cli read, one reading: CPU time of the whole run, median of " + std::to_string(cliOnce.size()),
                    ms(co, 2), "mbpoll -1 " + ms(po, 2), co / po, "<= 4.0", co <= 4 * po);
    if (!qtFloor.empty())
        bench::printNote("envpanel-cli read, one reading: a program that only starts a QCoreApplication and ends "
                         "(bench/qt_floor.cpp) takes " + ms(bench::median(qtFloor), 2) + " of CPU time, the dynamic "
                         "loader with Qt Core's libraries and the application object");
    bench::printNote("mbpoll -l 50 pauses 50 ms after each reply, it does not poll every 50 ms; envpanel-cli starts a "
                     "reading every 50 ms. Both are compared a cycle: the CPU time of a run of N, less that of a run of "
                     "one, over N - 1.");
    if (failures)
        bench::printNote("envpanel-cli: " + std::to_string(failures) + " turns failed");
    return 0;
}

// One reading from the command line as a script sees it: from the spawn of the
// program to its exit, envpanel-cli read beside a one-shot libmodbus master
// (modbus_read.cpp) at the same rate on the same board, in turns.
int cliOnTheWire(int baud, int runs)
{
    BoardSimProcess board;
    if (!board.start(changingBoard + QStringList{QStringLiteral("--line-model")}))
        return fail(board.errorString());
    const QString device = board.devicePath();
    const std::string line = device.toStdString();
    const std::vector<std::string> peerArguments{programBeside("envpanel-bench-modbus-read").toStdString(), line,
                                                 std::to_string(baud)};
    std::vector<double> cli, peer;
    int failures = 0;
    for (int i = 0; i < runs + 2; ++i) {
        bench::flushLine(line);
        const bench::ChildRun c = bench::runChild(cliRead(device, baud, 1));
        bench::flushLine(line);
        const bench::ChildRun p = bench::runChild(peerArguments);
        if (!c.exited || c.status != 0 || !p.exited || p.status != 0) {
            ++failures;
            continue;
        }
        if (i >= 2) {
            cli.push_back(double(c.wallNs));
            peer.push_back(double(p.wallNs));
        }
    }
    if (cli.empty())
        return fail(QStringLiteral("envpanel-cli or the libmodbus master did not read the board"));
    const double wireNs = (8 + 13) * 10.0 / baud * 1e9 + silenceNs(baud);
    const double c = bench::median(cli), p = bench::median(peer);
    bench::printRow("envpanel-cli read at " + std::to_string(baud) + " baud, spawn to exit, median ("
                        + std::to_string(cli.size()) + " runs); wire " + ms(wireNs, 2),
                    ms(c, 2), "libmodbus one-shot master " + ms(p, 2), c / p, "<= 1.02", c <= 1.02 * p);
    if (failures)
        bench::printNote("envpanel-cli at " + std::to_string(baud) + ": " + std::to_string(failures) + " runs failed");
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
    if (mode == QLatin1String("cli"))
        return cliCycles(number(args, 2, 400), std::max(1, number(args, 3, 4)));
    if (mode == QLatin1String("cliwire"))
        return cliOnTheWire(number(args, 2, 9600), number(args, 3, 30));
    if (mode == QLatin1String("screen"))
        return onTheScreen(number(args, 2, 9600), number(args, 3, 200));
    if (mode == QLatin1String("cyclic")) {
        const int cycles = number(args, 3, 2000);
        return cyclic(number(args, 2, 50), cycles, std::max(1, number(args, 4, 4)), number(args, 5, cycles / 2));
    }
    std::fprintf(stderr, "usage: envpanel-bench-window roundtrip [reads] | wire BAUD [reads] | screen BAUD [reads] | "
                         "cli [cycles] [turns] | cliwire BAUD [runs] | "
                         "cyclic [period-ms] [cycles] [turns] [mbpoll-cycles]\n");
    return 2;
}
