#pragma once

#include <functional>
#include <thread>

namespace envpanel {

// A thread that copies between file descriptors in a poll() loop, and a pipe that
// tells it to stop: the loop polls wakeFd() beside its own descriptors and returns
// when it is readable.
class CopyThread
{
public:
    CopyThread();
    ~CopyThread();
    CopyThread(const CopyThread &) = delete;
    CopyThread &operator=(const CopyThread &) = delete;

    // Runs loop on the thread; false if the pipe could not be made or it already runs.
    bool start(std::function<void()> loop);
    // Wakes the loop and joins it; the owner calls it before the descriptors
    // the loop uses are closed.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    int wakeFd() const { return m_wake[0]; }

private:
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace envpanel
