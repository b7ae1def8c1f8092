#pragma once

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliPort.h"
#include "link/BoardMaster.h"

#include <QBasicTimer>
#include <QObject>

#include <functional>
#include <string>

namespace envpanel {

// One command on the master, and the one way every command asks it: each
// request's ending, from finished(), decides the next step, and the pause
// between readings is a timer, so the program has one event loop and a stop is
// answered at once. done() gives the exit status (CliExit).
class BoardCommand : public QObject
{
    Q_OBJECT

public:
    BoardCommand(const CliOptions &options, CliPort &port, QObject *parent = nullptr);

    // Begins the command; call it once the event loop runs.
    void start();

public slots:
    // SIGINT or SIGTERM: the request in flight is given up and the command
    // ends as its rules say.
    void stop();

signals:
    void done(int status);

protected:
    using Step = std::function<void(const Exchange &)>;

    virtual void begin() = 0;
    // What a stop means for the command: called once it has begun.
    virtual void stopped() = 0;

    // Submits request; then runs when it has ended.
    void ask(const Request &request, Step then, bool retrySilent = true);
    // After ms (from now), runs next, unless stopped first.
    void pause(int ms, std::function<void()> next);
    void finish(int status);
    // The exit status a failed exchange gives, after its message on stderr.
    int failure(const std::string &what, const Exchange &exchange);

    const CliOptions &m_options;
    CliPort &m_port;
    BoardMaster m_master;
    CliOutput m_output;
    // Tries beyond the first that a request is given.
    int m_retries = 0;
    bool m_stopping = false;
    bool m_finished = false;

    void timerEvent(QTimerEvent *event) override;

private slots:
    void onFinished(const envpanel::Exchange &exchange);

private:
    void onPauseOver();

    std::uint64_t m_pendingId = 0;
    Step m_then;
    // Armed every reading: answered in timerEvent(), without a signal.
    QBasicTimer m_pause;
    std::function<void()> m_afterPause;
    bool m_begun = false;
};

} // namespace envpanel
