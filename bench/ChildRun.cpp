/*
 * Spawns a program with its stdout on a pipe, gathers the output until the pipe closes, then reaps
 * the child for its CPU time and exit state. The caller's stopWhen sees the growing output and can
 * end the run early with SIGINT. A run that could not be started or reaped comes back with exited
 * false and status -1. flushLine stands apart and empties a serial device's queues between runs.
 */
#include "ChildRun.h"
#include "Stats.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace bench {

ChildRun runChild(const std::vector<std::string> &arguments, const std::function<bool(const std::string &)> &stopWhen)
{
    ChildRun run;
    std::vector<std::string> copies = arguments;
    // argv points into copies, which must stay unchanged until the spawn; the null pointer ends
    // the list.
    std::vector<char *> argv;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, while the descriptor made by dup2 stays
    // open there as its stdout.
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const std::int64_t start = monotonicNs();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    bool stopped = false;
    char buffer[4096];
    ssize_t n;
    // The loop ends at end of file, which comes only when no writer is left; the parent's own
    // write end had to be closed for that.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
        run.out.append(buffer, size_t(n));
        if (!stopped && stopWhen && stopWhen(run.out)) {
            ::kill(pid, SIGINT);
            stopped = true;
        }
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallNs = monotonicNs() - start;
    // With 0.25 s user and 0.05 s system the microseconds add up to 300000, giving 300000000 ns.
    run.cpuNs = (std::int64_t(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000
                + (std::int64_t(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
    // A SIGINT death counts as an ending only if it was asked for here; status then stays -1.
    run.exited = WIFEXITED(status) || (stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool flushLine(const std::string &device)
{
    // Non-blocking, so the open does not wait for a carrier, and the device does not become the
    // controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = tcflush(fd, TCIOFLUSH) == 0;
    ::close(fd);
    return flushed;
}

} // namespace bench
