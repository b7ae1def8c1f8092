// Start-up time, on whatever display it is given (scripts/bench gives it one with a
// window manager, as on a desktop): runs envpanel itself and two anchors in turn,
// each with the start-up probe preloaded, from the moment before it is spawned to
// the moment the probe reports its first paint on stdout, and the resident memory
// each had then. The anchor of the goal is the plain window on DEVICE, which
// draws its counters and values in its first paint as the window does; beside
// it, a bare window of the same size with one Chinese label.
//
//   envpanel-bench-startup RUNS DEVICE
#include "Stats.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string programFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/') + 1);
}

struct Shown
{
    double ns = -1; // from spawn to first paint; negative when the program failed
    double residentKiB = 0;
};

// The environment with the probe preloaded.
std::vector<char *> probedEnvironment(const std::string &probe)
{
    static std::string preload;
    preload = "LD_PRELOAD=" + probe;
    std::vector<char *> env;
    for (char **e = environ; *e; ++e) {
        if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0)
            env.push_back(*e);
    }
    env.push_back(preload.data());
    env.push_back(nullptr);
    return env;
}

Shown timeToShown(const std::vector<std::string> &command, std::vector<char *> &env)
{
    const std::string &program = command.front();
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char *> argv;
    for (const std::string &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const long long start = bench::monotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string line;
    char buffer[64];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        line.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty())
        return {};
    char *rest = nullptr;
    const long long shownAt = std::strtoll(line.c_str(), &rest, 10);
    return {double(shownAt - start), std::strtod(rest, nullptr)};
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: envpanel-bench-startup RUNS DEVICE\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string folder = programFolder();
    const std::vector<std::string> window{folder + "envpanel"};
    // The plain window opens the board but never ticks: the probe ends it first.
    const std::vector<std::string> plain{folder + "envpanel-bench-plain-window", argv[2], "50", "1"};
    const std::vector<std::string> bare{folder + "envpanel-bench-startup-label"};
    std::vector<char *> env = probedEnvironment(folder + "libenvpanel-bench-startup-probe.so");

    // One run of each first, unmeasured: it brings the libraries and fonts into the cache.
    timeToShown(window, env);
    timeToShown(plain, env);
    timeToShown(bare, env);

    std::vector<double> windowTimes, plainTimes, bareTimes, windowResident, plainResident, bareResident;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const Shown w = timeToShown(window, env);
        const Shown p = timeToShown(plain, env);
        const Shown b = timeToShown(bare, env);
        if (w.ns < 0 || p.ns < 0 || b.ns < 0) {
            ++failures;
            continue;
        }
        windowTimes.push_back(w.ns);
        plainTimes.push_back(p.ns);
        bareTimes.push_back(b.ns);
        windowResident.push_back(w.residentKiB);
        plainResident.push_back(p.residentKiB);
        bareResident.push_back(b.residentKiB);
    }
    if (windowTimes.empty()) {
        std::fprintf(stderr, "envpanel-bench-startup: no run reached its first paint\n");
        return 1;
    }
    const double wm = bench::median(windowTimes), pm = bench::median(plainTimes), bm = bench::median(bareTimes);
    const std::string runsText = std::to_string(windowTimes.size()) + " runs, in turns";
    bench::printRow("Start-up to window painted, under the window manager, median (" + runsText + ")",
                    bench::milliseconds(wm, 1), "plain window with its counters drawn " + bench::milliseconds(pm, 1),
                    wm / pm, "<= 1.3", wm / pm <= 1.3);
    bench::printRow("Start-up to window painted beside a bare window, median (" + runsText + ")",
                    bench::milliseconds(wm, 1), "687x393 window with one CJK label " + bench::milliseconds(bm, 1),
                    wm / bm, "", {});
    const double wr = bench::median(windowResident), pr = bench::median(plainResident);
    char windowText[32], anchorText[64];
    std::snprintf(windowText, sizeof windowText, "%.1f MiB", wr / 1024);
    std::snprintf(anchorText, sizeof anchorText, "plain window %.1f MiB", pr / 1024);
    bench::printRow("Resident memory after start-up, median", windowText, anchorText, wr / pr, "", {});
    if (failures)
        bench::printNote("start-up: " + std::to_string(failures) + " runs failed");
    return 0;
}
