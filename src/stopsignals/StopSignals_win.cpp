#include "stopsignals/StopSignals.h"

#include <QMetaObject>

#include <atomic>

#include <windows.h>

namespace envpanel {

namespace {

// Read on the system's thread.
std::atomic<StopSignals *> watcher = nullptr;
// Set when the watcher goes, that is when the run has printed its summary.
HANDLE runEnded = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        break;
    default:
        return FALSE;
    }
    // A queued signal crosses to the event loop's thread safely.
    if (StopSignals *w = watcher.load())
        QMetaObject::invokeMethod(w, &StopSignals::stopRequested, Qt::QueuedConnection);
    // The system ends the process as soon as a close handler returns (and after
    // five seconds in any case): wait for the summary first.
    if (event == CTRL_CLOSE_EVENT && runEnded)
        WaitForSingleObject(runEnded, 4000);
    return TRUE;
}

} // namespace

// A hang-up is a Unix signal: there is nothing of it here.
StopSignals::StopSignals(HangUp, QObject *parent)
    : QObject(parent)
{
    watcher = this;
    runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    watcher = nullptr;
    if (runEnded)
        SetEvent(runEnded);
}

// No pipe here: the stop request arrives as a queued signal.
void StopSignals::onPipeReadable()
{
}

} // namespace envpanel
