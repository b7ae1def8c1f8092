#include "cli/Console.h"

#include <unistd.h>

namespace envpanel::Console {

void prepare()
{
}

std::vector<std::string> arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool drawsProgress()
{
    return isatty(STDERR_FILENO);
}

} // namespace envpanel::Console
