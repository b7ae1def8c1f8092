#pragma once

#include "ValuePaintClock.h"
#include "support/WindowHarness.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>

// What the benchmarks time on the window a WindowHarness sets up: a single read
// from the click on "单次" to the four new values painted, the replies handled
// and the readings taken (stamped at the signals themselves), and the operator's
// port and baud-rate actions. The timing of the painting is in ValuePaintClock.
class WindowClock
{
public:
    explicit WindowClock(envpanel::WindowHarness &harness);
    ~WindowClock();

    // Runs the window's load with whatever stands behind COM1 and shows the
    // window; false, with the reason in error, when COM1 did not open.
    bool openWindow(QString *error);

    // One "单次" read: nanoseconds from the click until the four value boxes have
    // been painted with new texts; empty when that did not happen within timeoutMs.
    std::optional<qint64> singleRead(int timeoutMs = 3000);
    // "关闭串口" and "打开串口", clicked; the second is true when the port is open again.
    void closePort();
    bool openPort();
    // Chooses a rate in the baud-rate box as the operator does.
    bool chooseBaudRate(int rate);
    // Runs the event loop for timeoutMs.
    void settle(int timeoutMs);

    // The replies handled, and the readings the window took from them.
    int repliesHandled() const { return m_handled; }
    int repliesDecoded() const { return m_decoded; }
    int messages() const { return int(m_harness.messages().size()); }
    const QElapsedTimer &clock() const { return m_clock; }

private:
    envpanel::WindowHarness &m_harness;
    std::unique_ptr<ValuePaintClock> m_valuesPainted;
    QElapsedTimer m_clock;
    int m_handled = 0;
    int m_decoded = 0;
};
