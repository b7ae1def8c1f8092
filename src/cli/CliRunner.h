#pragma once

#include "cli/BoardSession.h"
#include "cli/CliOptions.h"

#include <string>

namespace envpanel {

// Runs one command over an open session and gives the exit status: 0 done,
// 1 no valid reply (or nothing found), 3 the port failed, 4 the output could
// not be written.
class CliRunner
{
public:
    enum ExitStatus { Success = 0, NoReply = 1, UsageError = 2, PortFailure = 3, OutputFailure = 4 };

    CliRunner(const CliOptions &options, BoardSession &session);

    int run();

private:
    int read();
    int readAddress();
    int setAddress();
    int info();
    int scan();

    // The exit status a failed transaction gives, after its message on stderr.
    int failure(const std::string &what, const BoardSession::Outcome &outcome);
    // False when standard output cannot take it.
    bool printLine(const std::string &line);
    int outputFailure();
    void message(const std::string &text);
    void showProgress(int reached, int found);
    void clearProgress();

    const CliOptions &m_options;
    BoardSession &m_session;
    bool m_progressShown = false;
    int m_outputError = 0;
    std::string m_progress;
};

} // namespace envpanel
