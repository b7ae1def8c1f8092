#include "StartupProbe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

StartupProbe::StartupProbe(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
    // A window that never paints must not hang the run.
    QTimer::singleShot(20000, this, [] { std::_Exit(2); });
}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Queued: runs after this paint has been drawn and flushed to the screen.
        QTimer::singleShot(0, this, &StartupProbe::reportShown);
    }
    return QObject::eventFilter(watched, event);
}

void StartupProbe::reportShown()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    std::printf("%lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                resident * (sysconf(_SC_PAGESIZE) / 1024));
    std::fflush(stdout);
    std::_Exit(0);
}
