#pragma once

#include "ValuePaintClock.h"
#include "support/BoardSimProcess.h"
#include "ui/frmMain.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The window as the operator runs it, with its COM1 linked to a simulated board
// of its own. Message boxes are counted, not shown, so that none blocks a run.
// What the benchmarks take from it: the board, the shown window, a single read
// timed to the values painted, the baud-rate choice, the port's buttons and the
// reply counters; the timing itself is in ValuePaintClock and bench_window.cpp.
class WindowDriver
{
public:
    WindowDriver();
    ~WindowDriver();

    // Starts the board with simArguments (its --link is added here), then runs
    // the window's load and shows the window.
    bool start(const QStringList &simArguments, QString *error);
    bool startBoard(const QStringList &simArguments, QString *error);
    bool openWindow(QString *error);

    // One "单次" read: nanoseconds from the click until the four value boxes have
    // been painted with new texts; empty when that did not happen within timeoutMs.
    std::optional<qint64> singleRead(int timeoutMs = 3000);
    // "关闭串口" and "打开串口", clicked; the second is true when the port is open again.
    void closePort();
    bool openPort();
    // Chooses a rate in the baud-rate box as the operator does.
    bool chooseBaudRate(int rate);
    // Runs the event loop until pending receive events are handled or timeoutMs passes.
    void settle(int timeoutMs);

    frmMain &window() { return *m_window; }
    envpanel::BoardSimProcess &board() { return m_board; }
    QString valuesText() const;
    // The replies handled, and those decoded as trusted (the link lamp turned green).
    int repliesHandled() const { return m_handled; }
    int repliesDecoded() const { return m_decoded; }
    qint64 lastReplyAt() const { return m_lastReplyAt; }
    int messages() const { return m_messages; }
    const QElapsedTimer &clock() const { return m_clock; }

private:
    QTemporaryDir m_comDir;
    envpanel::BoardSimProcess m_board;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<ValuePaintClock> m_valuesPainted;
    QElapsedTimer m_clock;
    qint64 m_lastReplyAt = 0;
    int m_handled = 0;
    int m_decoded = 0;
    int m_messages = 0;
};
