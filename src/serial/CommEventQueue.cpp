#include "serial/CommEventQueue.h"

#include <QMetaObject>
#include <QPointer>

namespace envpanel {

namespace {

// A flood of line errors must not grow the queue without bound: past this many
// undelivered events, one of a kind already waiting adds nothing.
constexpr qsizetype pendingLimit = 64;

} // namespace

CommEventQueue::CommEventQueue(int receiveEvent, std::function<void(int)> deliver, std::function<bool(int)> stillDue,
                               QObject *parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
    , m_stillDue(std::move(stillDue))
    , m_receiveEvent(receiveEvent)
{
}

void CommEventQueue::raise(int event)
{
    if (event == m_receiveEvent && m_pending.contains(event))
        return;
    if (m_pending.size() >= pendingLimit && m_pending.contains(event))
        return;
    m_pending.append(event);
    // Never from inside the handler: the next delivery is queued when it returns.
    if (!m_direct && !m_posted && !m_delivering)
        post();
}

void CommEventQueue::flush()
{
    if (!m_direct || m_delivering)
        return;
    while (!m_pending.isEmpty()) {
        if (!deliverOne())
            return;
    }
}

void CommEventQueue::post()
{
    m_posted = true;
    QMetaObject::invokeMethod(this, &CommEventQueue::onDeliveryDue, Qt::QueuedConnection);
}

void CommEventQueue::onDeliveryDue()
{
    m_posted = false;
    if (!deliverOne())
        return;
    if (!m_pending.isEmpty() && !m_posted)
        post();
}

bool CommEventQueue::deliverOne()
{
    while (!m_pending.isEmpty()) {
        const int event = m_pending.takeFirst();
        // The handler of an earlier event may have taken the bytes or moved the
        // threshold since this one was raised.
        if (!m_stillDue(event))
            continue;
        m_delivering = true;
        const QPointer<CommEventQueue> alive(this);
        m_deliver(event);
        if (!alive)
            return false;
        m_delivering = false;
        return true;
    }
    return true;
}

} // namespace envpanel
