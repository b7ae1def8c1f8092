/*
 * Filters the paint events of four line edits and stamps the moment the last of them has painted a
 * text that differs from the one noted by arm().
 */
#include "ValuePaintClock.h"

#include <QEvent>
#include <QLineEdit>

// The clock is kept by reference, so it must outlive this object.
ValuePaintClock::ValuePaintClock(const std::array<QLineEdit *, 4> &boxes, const QElapsedTimer &clock)
    : m_boxes(boxes)
    , m_clock(clock)
{
    for (QLineEdit *box : m_boxes)
        box->installEventFilter(this);
}

void ValuePaintClock::arm()
{
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_before[i] = m_boxes[i]->text();
        m_done[i] = false;
    }
    m_pending = int(m_boxes.size());
    m_armed = true;
}

bool ValuePaintClock::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || !m_armed || m_pending == 0)
        return QObject::eventFilter(watched, event);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        QLineEdit *box = m_boxes[i];
        // Paints showing the old text, and repaints of a box already counted, go through to the
        // box as usual.
        if (watched != box || m_done[i] || box->text() == m_before[i])
            continue;
        // The box paints here, inside the repaint that delivered the event.
        static_cast<QObject *>(box)->event(event);
        m_done[i] = true;
        if (--m_pending == 0) {
            m_paintedAt = m_clock.nsecsElapsed();
            if (m_callback)
                m_callback();
        }
        // The box has handled this event above; passing it on would paint it twice.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
