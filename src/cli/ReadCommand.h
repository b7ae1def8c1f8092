#pragma once

#include "cli/BoardCommand.h"
#include "cli/PromFile.h"
#include "site/LineWatch.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>

namespace envpanel {

// read: the readings of each board named, a count of rounds or until stopped,
// with the line's summary on standard error at the end and the Prometheus file
// beside them.
class ReadCommand : public BoardCommand
{
    Q_OBJECT

public:
    ReadCommand(const CliOptions &options, CliPort &port, QObject *parent = nullptr);

protected:
    void begin() override;
    void stopped() override;

private slots:
    void onAwayRound();
    void onLineRestored();

private:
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

    int m_taken = 0;
    int m_printed = 0;
    // the boards, the one asked now, their retries, the worst of the round
    std::unique_ptr<LineWatch> m_watch;
    std::size_t m_nextBoard = 0;
    std::map<int, std::uint64_t> m_retriesAt;
    int m_roundStatus = 0;
    PromFile m_promFile;
    QElapsedTimer m_period;
    // read through a gateway that went away
    bool m_reconnects = false; // the line connects again by itself
    bool m_away = false;
    QElapsedTimer m_awayClock;
    QTimer m_awayRound;
    qint64 m_roundMs = 0; // how long the last whole round took
    std::map<int, std::uint64_t> m_roundsAway;
};

} // namespace envpanel
