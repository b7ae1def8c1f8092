#pragma once

#include <QObject>

class QSocketNotifier;

namespace envpanel {

// SIGINT and SIGTERM as a Qt signal: the handler only writes a byte to a pipe,
// and the event loop reads it, so a stop request is never lost and never runs
// code inside the handler. On Windows: Ctrl+C, Ctrl+Break and closing the
// console, which the system reports on a thread of its own.
// Elsewhere SIGPIPE is ignored, so a closed standard output fails the write
// instead.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void stopRequested();

private slots:
    void onPipeReadable();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace envpanel
