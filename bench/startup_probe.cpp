// Loaded into a program with LD_PRELOAD, so that the start-up benchmark times the
// real envpanel and not a copy of its main(): once the first top-level window's
// first paint has gone out, it prints the CLOCK_MONOTONIC time in nanoseconds
// and the resident memory in KiB on stdout and ends the process at once
// (tearing the program down is not part of starting it).
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

void reportShown()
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

class StartupProbe : public QObject
{
public:
    StartupProbe()
    {
        // A window that never paints must not hang the run.
        QTimer::singleShot(20000, this, [] { std::_Exit(2); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_painted = true;
            // Queued: runs after this paint has been drawn and flushed to the screen.
            QTimer::singleShot(0, this, &reportShown);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

// Runs in the application object's constructor, before the program's main()
// goes on.
void installProbe()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new StartupProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
