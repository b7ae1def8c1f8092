#pragma once

#include <QObject>

class QSocketNotifier;

namespace envpanel {

// A request to end the program from outside, as a Qt signal, so that the
// program ends in its own way: the window as its close does (the port closed
// and its lock file gone, the log closed, status 0), envpanel-cli with its
// summary. On Unix these are SIGTERM, SIGINT and SIGHUP: the handler only
// writes a byte to a pipe that the event loop reads, so a request is never
// lost and never runs code inside the handler. On Windows: Ctrl+C, Ctrl+Break
// and closing the console, which the system reports on a thread of its own; a
// window program has no console and ends by its windows' close.
// One at a time in a program.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    // Whether SIGHUP, the terminal gone, asks to stop as well, or ends the
    // program as the system does.
    enum class HangUp { Stops, Ends };

    explicit StopSignals(HangUp hangUp = HangUp::Stops, QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private slots:
    void onPipeReadable();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace envpanel
