/*
 * Records when and where the X server reports drawing in a window, and sends it pointer input.
 * watch() opens the two connections and starts the thread last; run() then owns the watching
 * connection, while moveTo() and button() use the other. The list of damage is shared between the
 * thread and its readers under m_mutex. The destructor wakes the thread through a pipe and joins
 * it before closing what it uses.
 */
#include "ScreenWatch.h"
#include "Stats.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The header keeps the connections as void pointers, so it needs no Xlib include.
Display *display(void *d)
{
    return static_cast<Display *>(d);
}

} // namespace

ScreenWatch::ScreenWatch() = default;

ScreenWatch::~ScreenWatch()
{
    if (m_thread.joinable()) {
        // The byte's value does not matter: run() returns as soon as the pipe is readable. A
        // joinable thread implies that the pipe was made.
        const char stop = 1;
        (void)!::write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : m_stopPipe) {
        if (fd >= 0)
            ::close(fd);
    }
    if (m_watchDisplay)
        XCloseDisplay(display(m_watchDisplay));
    if (m_inputDisplay)
        XCloseDisplay(display(m_inputDisplay));
}

bool ScreenWatch::watch(unsigned long window, QString *error)
{
    // Both are stored before the checks, so that the destructor closes whichever one opened when
    // watch() fails.
    Display *watcher = XOpenDisplay(nullptr);
    Display *input = XOpenDisplay(nullptr);
    m_watchDisplay = watcher;
    m_inputDisplay = input;
    if (!watcher || !input) {
        *error = QStringLiteral("no X server at DISPLAY");
        return false;
    }
    int damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(watcher, &m_damageEvent, &damageError)) {
        *error = QStringLiteral("the X server has no Damage extension");
        return false;
    }
    if (!XTestQueryExtension(input, &xtestEvent, &xtestError, &major, &minor)) {
        *error = QStringLiteral("the X server has no XTest extension");
        return false;
    }
    // At the raw level each drawn rectangle brings its own event, with no need to subtract the
    // damage in between.
    XDamageCreate(watcher, Window(window), XDamageReportRawRectangles);
    // Waits until the server has taken the request, so that drawing after watch() returns is
    // reported.
    XSync(watcher, False);
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe");
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void ScreenWatch::run()
{
    Display *watcher = display(m_watchDisplay);
    pollfd fds[2] = {{ConnectionNumber(watcher), POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    for (;;) {
        // Xlib may already have read events into its own queue, where poll() on the socket would
        // not see them, so the queue is emptied before sleeping.
        while (XPending(watcher)) {
            XEvent event;
            XNextEvent(watcher, &event);
            const std::int64_t at = bench::monotonicNs();
            // Extension event numbers are given out by the server, hence the base added to
            // XDamageNotify.
            if (event.type != m_damageEvent + XDamageNotify)
                continue;
            const auto *notify = reinterpret_cast<const XDamageNotifyEvent *>(&event);
            {
                // The lock is dropped before damaged() is emitted, so a directly connected slot
                // can call count() or since() without a deadlock.
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_damage.push_back({at, QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height)});
            }
            emit damaged();
        }
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
    }
}

std::vector<ScreenWatch::Damage> ScreenWatch::since(std::size_t first) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // An index equal to the count is normal: nothing new has come since the caller last asked.
    if (first >= m_damage.size())
        return {};
    return {m_damage.begin() + std::ptrdiff_t(first), m_damage.end()};
}

std::size_t ScreenWatch::count() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_damage.size();
}

void ScreenWatch::moveTo(const QPoint &global)
{
    // Screen -1 means the one the pointer is on, and the delay is 0. The flush sends the request
    // now instead of leaving it in Xlib's buffer. Needs the connection that watch() opens.
    XTestFakeMotionEvent(display(m_inputDisplay), -1, global.x(), global.y(), 0);
    XFlush(display(m_inputDisplay));
}

void ScreenWatch::button(bool down)
{
    XTestFakeButtonEvent(display(m_inputDisplay), 1, down ? True : False, 0);
    XFlush(display(m_inputDisplay));
}
