#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A program run to its end with its stdout read on a pipe: its CPU time (user
// and system, from wait4), the wall time from spawn to exit, and what it printed.
namespace bench {

struct ChildRun
{
    std::int64_t cpuNs = 0;
    std::int64_t wallNs = 0;
    std::string out;
    bool exited = false; // ended by exit() or by the SIGINT sent to it
    int status = -1;     // the exit status, when exited
};

// Runs arguments[0] (looked up on PATH when it holds no slash). After each block
// read from its stdout, stopWhen(out so far) is asked; true sends SIGINT, once.
ChildRun runChild(const std::vector<std::string> &arguments,
                  const std::function<bool(const std::string &)> &stopWhen = {});

// Discards what waits in a serial device's queues, so that a reply left by a
// master that stopped is not read as the next one's.
bool flushLine(const std::string &device);

} // namespace bench
