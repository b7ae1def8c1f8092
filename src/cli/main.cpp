// envpanel-cli: the board from scripts. Parses the command line, opens the port
// and runs one command; see cliUsage() and the manual page.
#include "cli/BoardSession.h"
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "cli/SignalWatcher.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    using namespace envpanel;
    const CliParse parse = parseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (parse.outcome) {
    case CliParse::Outcome::Help:
        std::fputs(cliUsage().c_str(), stdout);
        return CliRunner::Success;
    case CliParse::Outcome::Version:
        std::printf("envpanel-cli %s\n", ENVPANEL_VERSION);
        return CliRunner::Success;
    case CliParse::Outcome::UsageError:
        std::fprintf(stderr, "envpanel-cli: %s\n", parse.error.c_str());
        return CliRunner::UsageError;
    case CliParse::Outcome::Run:
        break;
    }

    QCoreApplication app(argc, argv);
    const CliOptions &options = parse.options;
    BoardSession session(options.baud, options.timeoutMs, options.retries);
    SignalWatcher stopSignals;
    QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &session, &BoardSession::interrupt);
    if (!session.open(options)) {
        std::fprintf(stderr, "envpanel-cli: %s\n", qPrintable(session.errorString()));
        return CliRunner::PortFailure;
    }
    return CliRunner(options, session).run();
}
