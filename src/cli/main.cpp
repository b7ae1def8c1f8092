// envpanel-cli: the board from scripts. Parses the command line, opens the port
// and runs one command on the master; see cliUsage() and the manual page.
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/CliPort.h"
#include "cli/CliRunner.h"
#include "cli/ServeCommand.h"
#include "cli/SignalWatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

int main(int argc, char **argv)
{
    using namespace envpanel;
    Console::prepare();
    const CliParse parse = parseCliArguments(Console::arguments(argc, argv));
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
    CliPort port(options);
    if (!port.open()) {
        std::fprintf(stderr, "envpanel-cli: %s\n", qPrintable(port.errorString()));
        return CliRunner::PortFailure;
    }
    SignalWatcher stopSignals;
    // The command begins inside the event loop, so that its end can leave it.
    const auto run = [&](auto &command) {
        using Command = std::remove_reference_t<decltype(command)>;
        QObject::connect(&stopSignals, &SignalWatcher::stopRequested, &command, &Command::stop);
        QObject::connect(&command, &Command::done, &app, [](int status) { QCoreApplication::exit(status); });
        QTimer::singleShot(0, &command, &Command::start);
        return app.exec();
    };
    if (options.command == CliCommand::Serve) {
        ServeCommand serve(options, port);
        return run(serve);
    }
    CliRunner runner(options, port);
    return run(runner);
}
