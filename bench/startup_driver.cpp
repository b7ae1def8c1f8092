// Start-up time, on whatever display it is given (scripts/bench gives it one with a
// window manager, as on a desktop): runs envpanel itself and the anchor (a bare window of the same
// size with one Chinese label) in turn, each with the start-up probe preloaded,
// from the moment before it is spawned to the moment the probe reports its first
// paint on stdout, and the resident memory each had then.
//
//   envpanel-bench-startup [runs]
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

Shown timeToShown(const std::string &program, std::vector<char *> &env)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};

    pid_t pid = 0;
    const long long start = bench::monotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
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
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string folder = programFolder();
    const std::string window = folder + "envpanel";
    const std::string bare = folder + "envpanel-bench-startup-label";
    std::vector<char *> env = probedEnvironment(folder + "libenvpanel-bench-startup-probe.so");

    // One run of each first, unmeasured: it brings the libraries and fonts into the cache.
    timeToShown(window, env);
    timeToShown(bare, env);

    std::vector<double> windowTimes, bareTimes, windowResident, bareResident;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        const Shown w = timeToShown(window, env);
        const Shown b = timeToShown(bare, env);
        if (w.ns < 0 || b.ns < 0) {
            ++failures;
            continue;
        }
        windowTimes.push_back(w.ns);
        bareTimes.push_back(b.ns);
        windowResident.push_back(w.residentKiB);
        bareResident.push_back(b.residentKiB);
    }
    if (windowTimes.empty()) {
        std::fprintf(stderr, "envpanel-bench-startup: no run reached its first paint\n");
        return 1;
    }
    const double wm = bench::median(windowTimes), bm = bench::median(bareTimes);
    bench::printRow("Start-up to window painted, under the window manager, median (" + std::to_string(windowTimes.size()) + " runs, in turns)",
                    bench::milliseconds(wm, 1), "687x393 window with one CJK label " + bench::milliseconds(bm, 1),
                    wm / bm, "<= 1.2", wm / bm <= 1.2);
    const double wr = bench::median(windowResident), br = bench::median(bareResident);
    char windowText[32], anchorText[48];
    std::snprintf(windowText, sizeof windowText, "%.1f MiB", wr / 1024);
    std::snprintf(anchorText, sizeof anchorText, "window with one CJK label %.1f MiB", br / 1024);
    bench::printRow("Resident memory after start-up, median", windowText, anchorText, wr / br, "", {});
    if (failures)
        bench::printNote("start-up: " + std::to_string(failures) + " runs failed");
    return 0;
}
