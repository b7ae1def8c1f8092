/*
 * Gives the console functions their Unix form, where output and arguments need no conversion and
 * only SIGPIPE must be handled.
 */
#include "cli/Console.h"

#include <csignal>
#include <unistd.h>

namespace envpanel::Console {

void prepare()
{
}

void failClosedPipeWrites()
{
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> arguments(int argc, char **argv)
{
    // The program's own name, argv[0], is left out.
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool drawsProgress()
{
    return isatty(STDERR_FILENO);
}

} // namespace envpanel::Console
