#pragma once

#include <QObject>

class QSocketNotifier;

namespace envpanel {

// A request to end the program from outside its windows, as a Qt signal, so
// that it ends as its window's close does: the port closed (and its lock file
// gone), the log closed, status 0. On Unix these are SIGTERM, SIGINT and
// SIGHUP: the handler only writes a byte to a pipe that the event loop reads.
// One at a time in a program.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private slots:
    void onPipeReadable();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace envpanel
