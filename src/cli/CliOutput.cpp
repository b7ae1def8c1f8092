#include "cli/CliOutput.h"

#include "cli/Console.h"
#include "cli/ExitStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace envpanel {

bool CliOutput::printLine(const std::string &line)
{
    clearProgress();
    errno = 0;
    // A pipe or a log file gets every line as it is read.
    if (std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0)
        return true;
    m_outputError = errno;
    return false;
}

int CliOutput::outputFailure()
{
    // A full disk or a closed file: reading on would write nothing.
    message(std::string("standard output: ") + (m_outputError ? std::strerror(m_outputError) : "write failed"));
    return CliExit::OutputFailure;
}

void CliOutput::message(const std::string &text)
{
    clearProgress();
    std::fprintf(stderr, "envpanel-cli: %s\n", text.c_str());
}

void CliOutput::note(const std::string &text)
{
    clearProgress();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void CliOutput::showProgress(const std::string &text)
{
    if (!Console::drawsProgress())
        return;
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    m_progressShown = true;
}

void CliOutput::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    m_progressShown = false;
}

} // namespace envpanel
