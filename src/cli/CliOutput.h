#pragma once

#include <string>

namespace envpanel {

// What a command writes: its lines on standard output, its messages and the
// progress line on standard error. A message or a line first clears the
// progress line, so that none is left half over another.
class CliOutput
{
public:
    // One line on standard output, flushed; false when it could not be written.
    bool printLine(const std::string &line);
    // Says why standard output failed; gives the exit status for it.
    int outputFailure();
    // "envpanel-cli: text" on standard error.
    void message(const std::string &text);
    // A line on standard error as it is, without the program's name.
    void note(const std::string &text);
    // Draws text as the progress line, where standard error is a terminal that can.
    void showProgress(const std::string &text);
    void clearProgress();

private:
    bool m_progressShown = false;
    int m_outputError = 0;
};

} // namespace envpanel
