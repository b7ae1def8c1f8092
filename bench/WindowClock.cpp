/*
 * Drives the harness's window through its own buttons and measures how long a read takes to reach
 * the screen. openWindow() must succeed before singleRead(), since it creates the paint clock. The
 * click and the paint stamp are read from the same m_clock, so their difference is the duration.
 * Waiting is done in nested event loops, which keep the window working meanwhile.
 */
#include "WindowClock.h"

#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

using namespace envpanel;

WindowClock::WindowClock(WindowHarness &harness)
    : m_harness(harness)
{
    // Started here, since the paint clock and singleRead() read elapsed times from it.
    m_clock.start();
}

WindowClock::~WindowClock() = default;

bool WindowClock::openWindow(QString *error)
{
    frmMain &window = m_harness.window();
    // Counted at the signals themselves, not when a waiting loop gets round to it.
    QObject::connect(&window, &frmMain::replyHandled, &window, [this] { ++m_handled; });
    QObject::connect(&window, &frmMain::readingAccepted, &window, [this] { ++m_decoded; });
    // Made before the load, with the boxes the window already holds.
    m_valuesPainted = std::make_unique<ValuePaintClock>(window.controls().txtValue, m_clock);
    if (!m_harness.start(WindowHarness::defaultCommSet(), error))
        return false;
    if (!window.serialControl().portOpen()) {
        *error = QStringLiteral("the window did not open COM1: %1").arg(window.serialControl().errorString());
        return false;
    }
    window.show();
    // Gives the first painting 200 ms to finish, so that it does not fall into a timed read.
    settle(200);
    return true;
}

std::optional<qint64> WindowClock::singleRead(int timeoutMs)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Armed before the click, so that the texts noted are those from before the read.
    m_valuesPainted->arm();
    m_valuesPainted->onPainted([&loop] { loop.quit(); });
    deadline.start(timeoutMs);

    // Taken before the click, so the work done inside the click handler counts too.
    const qint64 sentAt = m_clock.nsecsElapsed();
    m_harness.ui().comDoOnce->click();
    // The boxes may have been painted within click() already. A quit() before exec() has no
    // effect, and the loop would then run until the deadline.
    if (!m_valuesPainted->painted())
        loop.exec();
    // The callback refers to the local loop, so it must be gone before this returns.
    m_valuesPainted->onPainted({});
    if (!m_valuesPainted->painted())
        return std::nullopt;
    return m_valuesPainted->paintedAt() - sentAt;
}

void WindowClock::closePort()
{
    m_harness.ui().Command1->click();
}

bool WindowClock::openPort()
{
    m_harness.ui().cmdCom->click();
    return m_harness.window().serialControl().portOpen();
}

bool WindowClock::chooseBaudRate(int rate)
{
    QComboBox *box = m_harness.ui().Combo2;
    const int index = box->findText(QString::number(rate));
    // A rate the box does not list changes nothing.
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    // Setting the index in code does not emit activated(), which Qt keeps for the user's choice,
    // so it is emitted by hand.
    emit box->activated(index);
    return m_harness.window().CommRate == rate && m_harness.window().serialControl().portOpen();
}

void WindowClock::settle(int timeoutMs)
{
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
