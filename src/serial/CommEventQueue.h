#pragma once

#include <QList>
#include <QObject>

#include <functional>

namespace envpanel {

// The control's events in the order they were raised, each delivered once no
// handler is running, so that a handler is never called from inside another.
// Queued, each event comes on a pass of the event loop of its own after the
// code that raised it has returned, as the window's handler expects; direct,
// the events raised while a batch is taken in are delivered when it has been.
class CommEventQueue : public QObject
{
    Q_OBJECT

public:
    // deliver runs the handler; stillDue says whether an event is still worth
    // delivering (a receive event whose bytes an earlier handler took is not).
    // One receiveEvent waiting stands for every batch that came before it.
    CommEventQueue(int receiveEvent, std::function<void(int)> deliver, std::function<bool(int)> stillDue,
                   QObject *parent = nullptr);

    void setDirect(bool direct) { m_direct = direct; }
    bool direct() const { return m_direct; }

    void raise(int event);
    // Direct: delivers what has been raised, unless a handler is running.
    void flush();

private slots:
    void onDeliveryDue();

private:
    void post();
    // Delivers the next due event; false when this queue went away meanwhile.
    bool deliverOne();

    std::function<void(int)> m_deliver;
    std::function<bool(int)> m_stillDue;
    QList<int> m_pending;
    int m_receiveEvent;
    bool m_direct = false;
    bool m_posted = false;
    bool m_delivering = false;
};

} // namespace envpanel
