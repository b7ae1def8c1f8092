// The floor under the window's cost a cycle: the least Qt window that shows what
// a cycle of the window shows -- the request and the reply in hex, the cycle and
// receive counters, the four values and a lamp -- written the plain way. Opaque
// QLabels, each set only when its text changes; a QLabel with a pixmap for the
// lamp; a master that writes the request and reads the reply on a socket
// notifier. It repaints twice a cycle, as the window does: at the tick (the
// emptied reply, the cycle counter, the yellow lamp) and at the reply (the
// reply, the values, the receive counter, the green lamp). Nothing in it is
// tuned; it is there to be beaten. It is also the start-up benchmark's anchor:
// like the window it draws its counters and values from its first paint.
//
//   envpanel-bench-plain-window DEVICE PERIOD_MS CYCLES
//
// Opens DEVICE at 9600 baud, cycles CYCLES times and prints on stdout
// "CPU_NS CYCLES REQUESTS REPLIES": the process's CPU time from the first tick to
// the tick after the last cycle, the cycles in it, requests sent and replies shown.
#include "Stats.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::uint16_t crc16(const unsigned char *bytes, int count)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

QString hexText(const unsigned char *bytes, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// Temperature and humidity come in hundredths, the rest as whole numbers.
QString valueText(int index, std::uint16_t raw)
{
    if (index >= 2)
        return QString::number(raw);
    const int value = raw > 20000 ? int(raw) - 65536 : int(raw);
    return QString::number(value / 100.0, 'f', 2);
}

class PlainWindow : public QWidget
{
public:
    PlainWindow(int fd, int cycles)
        : m_fd(fd)
        , m_cycles(cycles)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        resize(687, 393);
        const auto label = [this](int x, int y, int w, int h) {
            auto *l = new QLabel(this);
            l->setGeometry(x, y, w, h);
            l->setAutoFillBackground(true);
            l->setAttribute(Qt::WA_OpaquePaintEvent);
            return l;
        };
        m_request = label(16, 232, 145, 29);
        m_reply = label(16, 280, 145, 33);
        m_received = label(16, 344, 65, 17);
        m_counter = label(96, 344, 65, 17);
        for (int i = 0; i < 4; ++i)
            m_values[size_t(i)] = label(248, 160 + 36 * i, 67, 18);
        m_lamp = label(32, 128, 16, 16);
        for (const char *colour : {"green", "yellow"}) {
            QPixmap lamp(16, 16);
            lamp.fill(QColor(QLatin1String(colour)));
            (colour[0] == 'g' ? m_green : m_yellow) = lamp;
        }
        m_lamp->setPixmap(m_green);
        // What the window shows before its first read, so that both start-ups
        // paint texts in their first frame: the counters at 1, the values at 0.
        m_received->setText(QStringLiteral("1"));
        m_counter->setText(QStringLiteral("1"));
        for (QLabel *value : m_values)
            value->setText(QStringLiteral("0"));

        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &PlainWindow::onTick);
        connect(&m_notifier, &QSocketNotifier::activated, this, &PlainWindow::onReadable);
    }

    void start(int periodMs) { m_timer.start(periodMs); }

private:
    void setIfChanged(QLabel *label, const QString &text)
    {
        if (label->text() != text)
            label->setText(text);
    }

    void onTick()
    {
        if (m_ticks == 0)
            m_cpuAt = bench::cpuNs();
        if (m_ticks == m_cycles) {
            std::printf("%lld %d %d %d\n", static_cast<long long>(bench::cpuNs() - m_cpuAt), m_cycles, m_requests,
                        m_replies);
            std::fflush(stdout);
            QApplication::quit();
            return;
        }
        ++m_ticks;
        unsigned char request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x04, 0, 0};
        const std::uint16_t crc = crc16(request, 6);
        request[6] = crc & 0xFF;
        request[7] = crc >> 8;
        m_got = 0;
        setIfChanged(m_reply, QString());
        setIfChanged(m_counter, QString::number(++m_requests));
        setIfChanged(m_request, hexText(request, 8));
        m_lamp->setPixmap(m_yellow);
        if (::write(m_fd, request, sizeof request) != ssize_t(sizeof request))
            std::fprintf(stderr, "envpanel-bench-plain-window: write: %s\n", std::strerror(errno));
    }

    void onReadable()
    {
        const ssize_t n = ::read(m_fd, m_buffer + m_got, sizeof m_buffer - size_t(m_got));
        if (n <= 0)
            return;
        m_got += int(n);
        if (m_got < 13)
            return;
        setIfChanged(m_received, QString::number(++m_replies));
        setIfChanged(m_reply, hexText(m_buffer, m_got));
        if (m_got == 13 && crc16(m_buffer, 13) == 0) {
            for (int i = 0; i < 4; ++i)
                setIfChanged(m_values[size_t(i)], valueText(i, std::uint16_t(m_buffer[3 + 2 * i] << 8 | m_buffer[4 + 2 * i])));
        }
        m_lamp->setPixmap(m_green);
        m_got = 0;
    }

    int m_fd;
    int m_cycles;
    QSocketNotifier m_notifier;
    QTimer m_timer;
    QLabel *m_request = nullptr;
    QLabel *m_reply = nullptr;
    QLabel *m_received = nullptr;
    QLabel *m_counter = nullptr;
    std::array<QLabel *, 4> m_values{};
    QLabel *m_lamp = nullptr;
    QPixmap m_green, m_yellow;
    unsigned char m_buffer[64] = {};
    int m_got = 0;
    int m_ticks = 0;
    int m_requests = 0;
    int m_replies = 0;
    qint64 m_cpuAt = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: envpanel-bench-plain-window DEVICE PERIOD_MS CYCLES\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios line{};
    if (fd < 0 || tcgetattr(fd, &line) != 0) {
        std::fprintf(stderr, "envpanel-bench-plain-window: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    cfmakeraw(&line);
    cfsetspeed(&line, B9600);
    line.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &line);
    tcflush(fd, TCIOFLUSH);

    PlainWindow window(fd, std::atoi(argv[3]));
    window.show();
    // Cycling begins once the window is on the screen, as the operator's click would.
    QTimer::singleShot(300, &window, [&] { window.start(std::atoi(argv[2])); });
    return app.exec();
}
