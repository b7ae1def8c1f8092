#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QLineEdit;

// The end of a read as the operator sees it: the moment the four value boxes
// have been painted showing texts other than those they showed at arm(). It
// watches the boxes' paint events and lets each box paint inside the watch, so
// that the stamp comes after the last box's own painting.
class ValuePaintClock : public QObject
{
public:
    ValuePaintClock(const std::array<QLineEdit *, 4> &boxes, const QElapsedTimer &clock);

    // Remembers the texts shown now; painted() turns true once every box has
    // been painted with a different one.
    void arm();
    bool painted() const { return m_armed && m_pending == 0; }
    qint64 paintedAt() const { return m_paintedAt; }
    // Called once all four have been painted.
    void onPainted(std::function<void()> callback) { m_callback = std::move(callback); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<QLineEdit *, 4> m_boxes;
    std::array<QString, 4> m_before;
    std::array<bool, 4> m_done{};
    const QElapsedTimer &m_clock;
    std::function<void()> m_callback;
    bool m_armed = false;
    int m_pending = 0;
    qint64 m_paintedAt = 0;
};
