#pragma once

#include <QObject>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// The X server's side of a window: a second connection that asks the Damage
// extension for every rectangle drawn into the window and stamps each on
// CLOCK_MONOTONIC as it arrives, on a thread of its own, so that the stamp does
// not wait for the window's event loop. damaged() is emitted (queued to the
// receiver's thread) after each one. Input goes to the server through XTest, as
// a real pointer's would, on a third connection.
class ScreenWatch : public QObject
{
    Q_OBJECT

public:
    struct Damage {
        std::int64_t at = 0;
        QRect rect; // in the window's coordinates
    };

    ScreenWatch();
    ~ScreenWatch() override;

    // Watches the X window; false, with the reason, when there is no X server
    // or it lacks Damage or XTest.
    bool watch(unsigned long window, QString *error);
    // The damage seen so far, from index first on.
    std::vector<Damage> since(std::size_t first) const;
    std::size_t count() const;

    // The pointer moved to a point of the screen, and its first button pressed
    // or released there.
    void moveTo(const QPoint &global);
    void button(bool down);

signals:
    void damaged();

private:
    void run();

    void *m_watchDisplay = nullptr;
    void *m_inputDisplay = nullptr;
    int m_damageEvent = 0;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Damage> m_damage;
};
