/*
 * Carries a signal into the event loop through a non-blocking pipe: the handler writes a byte, the
 * notifier sees the pipe readable, and onPipeReadable() empties it and emits stopRequested(). The
 * pipe has to exist before the handlers are installed, and the destructor restores the default
 * actions before it closes the ends.
 */
#include "stopsignals/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace envpanel {

namespace {

int pipeEnds[2] = {-1, -1};
bool hangUpWatched = false;

void onStopSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(HangUp hangUp, QObject *parent)
    : QObject(parent)
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onPipeReadable);

    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    hangUpWatched = hangUp == HangUp::Stops;
    if (hangUpWatched)
        sigaction(SIGHUP, &action, nullptr);
}

StopSignals::~StopSignals()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (hangUpWatched)
        std::signal(SIGHUP, SIG_DFL);
    for (int &fd : pipeEnds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void StopSignals::onPipeReadable()
{
    char bytes[16];
    // Reads until the pipe is empty, so several signals that arrived together give one
    // stopRequested().
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    emit stopRequested();
}

} // namespace envpanel
