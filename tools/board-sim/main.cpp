// The simulated board: prints its device on stdout, then answers as the board does
// until SIGTERM or SIGINT.
#include "board-sim/BoardLink.h"
#include "board-sim/SimOptions.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

using namespace envpanel;

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string program = argc > 0 ? argv[0] : "envpanel-board-sim";
    std::string error;
    const auto options = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 2;
    }
    if (options->showHelp) {
        std::fputs(simUsage(program).c_str(), stdout);
        return 0;
    }

    // The signals are held back except while the loop waits in ppoll, so a stop
    // request is never lost between a check and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction action{};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    BoardLink link(*options);
    if (!link.open(error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s\n", link.devicePath().c_str());
    std::fflush(stdout);

    link.run(stopRequested);
    return 0;
}
