#pragma once

#include "commission/CommissionSequence.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

namespace envpanel {

class BoardMaster;
class CommissionReport;
struct Exchange;

// Runs the commissioning sequence on the one master: sends what the sequence
// asks, after the pause it asks for, hands it how each request ended, and
// writes every board's row to the report before the next board is looked for.
// The command line and the window "批量设址" both stand on it.
class Commissioner : public QObject
{
    Q_OBJECT

public:
    Commissioner(BoardMaster &master, CommissionReport &report,
                 CommissionSequence::Settings settings, QObject *parent = nullptr);

    void start();
    // Ends the run after the request in flight; the sequence keeps its counts.
    void stop();
    bool isRunning() const { return m_running; }
    const CommissionSequence &sequence() const { return m_sequence; }

signals:
    // The sequence moved on (a board came, several answer, one was recorded...).
    void phaseChanged(envpanel::CommissionSequence::Phase phase);
    void boardRecorded(const envpanel::CommissionSequence::Record &record);
    // The report could not be written (error as CommissionReport::error()):
    // the run has stopped before the next board.
    void reportFailed(const QString &path, int error);
    // The run ended: the last address is used up, it was stopped, or the port went.
    void finished();

private slots:
    void onExchangeFinished(const envpanel::Exchange &exchange);
    void sendNext();

private:
    void end();

    BoardMaster &m_master;
    CommissionReport &m_report;
    CommissionSequence m_sequence;
    QTimer m_pause;
    std::uint64_t m_inFlight = 0;
    bool m_running = false;
    CommissionSequence::Phase m_shownPhase = CommissionSequence::Phase::WaitingForBoard;
};

} // namespace envpanel

Q_DECLARE_METATYPE(envpanel::CommissionSequence::Phase)
Q_DECLARE_METATYPE(envpanel::CommissionSequence::Record)
