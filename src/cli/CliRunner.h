#pragma once

#include "cli/CliOptions.h"
#include "cli/CliPort.h"
#include "link/BoardMaster.h"
#include "site/LineWatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace envpanel {

class CommissionReport;
class Commissioner;

// Runs one command on the master: each request's ending, from finished(),
// decides the next step, and the pause between readings is a timer, so the
// program has one event loop and a stop is answered at once. done() gives the
// exit status: 0 done, 1 no valid reply (or nothing found, or a check that
// failed), 3 the port failed, 4 the output could not be written.
class CliRunner : public QObject
{
    Q_OBJECT

public:
    enum ExitStatus { Success = 0, NoReply = 1, UsageError = 2, PortFailure = 3, OutputFailure = 4 };

    CliRunner(const CliOptions &options, CliPort &port, QObject *parent = nullptr);
    ~CliRunner() override;

    // Begins the command; call it once the event loop runs.
    void start();

public slots:
    // SIGINT or SIGTERM: the request in flight is given up and the command
    // ends as its rules say.
    void stop();

signals:
    void done(int status);

private slots:
    void onFinished(const envpanel::Exchange &exchange);
    void onPauseOver();
    void onAwayRound();
    void onLineRestored();

private:
    using Step = std::function<void(const Exchange &)>;

    // Submits request; then runs when it has ended.
    void ask(const Request &request, Step then, bool retrySilent = true);
    // After ms (from now), runs next, unless stopped first.
    void pause(int ms, std::function<void()> next);
    void finish(int status);

    void read();
    void readRound();
    void readOne();
    void onReading(const Exchange &exchange);
    void finishRead(int status);
    void writePromFile();
    // read through a gateway that closed the connection: until it is back,
    // every board is silent a round.
    void lineAway();
    // The master's record with the rounds away counted as silent.
    LineRecord shownRecord() const;
    // The port as the user named it, for the site's labels and tags.
    std::string portLabel() const;
    void readAddress();
    void setAddress();
    void changeAddress();
    void info();
    void scan();
    void scanAt(int address);
    void scanRate(std::size_t rateIndex);
    void check();
    void checkOne();
    void finishCheck(int status);
    // commission, in CliCommission.cpp
    void commission();
    void showCommissionProgress(const std::string &doing);
    void finishCommission(int status);

    // The exit status a failed exchange gives, after its message on stderr.
    int failure(const std::string &what, const Exchange &exchange);
    bool printLine(const std::string &line);
    int outputFailure();
    void message(const std::string &text);
    void showProgress(int reached, int found);
    void clearProgress();

    const CliOptions &m_options;
    CliPort &m_port;
    BoardMaster m_master;

    std::uint64_t m_pendingId = 0;
    Step m_then;
    QTimer m_pause;
    std::function<void()> m_afterPause;
    // What a stop means for the command running.
    std::function<void()> m_onStop;
    bool m_stopping = false;
    bool m_finished = false;

    // read and check
    int m_taken = 0;
    int m_printed = 0;
    // read: the boards, the one asked now, their retries, the worst of the round
    std::unique_ptr<LineWatch> m_watch;
    std::size_t m_nextBoard = 0;
    std::map<int, std::uint64_t> m_retriesAt;
    int m_roundStatus = 0;
    bool m_promFileFailed = false;
    QElapsedTimer m_period;
    std::string m_checkTime;
    // read through a gateway that went away
    bool m_reconnects = false; // the line connects again by itself
    bool m_away = false;
    QElapsedTimer m_awayClock;
    QTimer m_awayRound;
    qint64 m_roundMs = 0; // how long the last whole round took
    std::map<int, std::uint64_t> m_roundsAway;
    // scan
    std::size_t m_rateIndex = 0;
    int m_found = 0;
    int m_reached = 0;
    // set-address: the change's own ending
    Exchange m_change;

    bool m_progressShown = false;
    int m_outputError = 0;

    // commission
    std::unique_ptr<CommissionReport> m_report;
    std::unique_ptr<Commissioner> m_commissioner;
};

} // namespace envpanel
