// Loaded into the window program with LD_PRELOAD: once the first top-level
// window has painted, it prints the titles of the program's shown top-level
// windows, one a line, then "Qt Charts loaded" if the process has Qt Charts
// mapped, and ends the process. Windows asked for on the command line are
// shown before the event loop starts, so all of them are up by then.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

void reportShown()
{
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            std::printf("%s\n", widget->windowTitle().toUtf8().constData());
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Charts"))
        std::printf("Qt Charts loaded\n");
    std::fflush(stdout);
    std::_Exit(0);
}

class ShownWindowsProbe : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_painted = true;
            QTimer::singleShot(0, this, &reportShown);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new ShownWindowsProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
