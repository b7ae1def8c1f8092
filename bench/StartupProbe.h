#pragma once

#include <QObject>

class QWidget;

// Watches a top-level widget and, once its first paint has gone out, prints the
// CLOCK_MONOTONIC time in nanoseconds and the resident memory in KiB on stdout
// and ends the process at once: tearing the program down is not part of starting it.
class StartupProbe : public QObject
{
    Q_OBJECT

public:
    explicit StartupProbe(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reportShown();

    QWidget *m_window;
    bool m_painted = false;
};
