// envpanel-cli: the board from scripts. Parses the command line, opens the port
// and runs one command on the master; see cliUsage() and the manual page.
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/CliPort.h"
#include "cli/AddressCommand.h"
#include "cli/CheckCommand.h"
#include "cli/CommissionCommand.h"
#include "cli/ExitStatus.h"
#include "cli/InfoCommand.h"
#include "cli/ReadCommand.h"
#include "cli/ScanCommand.h"
#include "cli/SetAddressCommand.h"
#include "cli/ServeCommand.h"
#include "stopsignals/StopSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

std::unique_ptr<envpanel::BoardCommand> boardCommand(const envpanel::CliOptions &options, envpanel::CliPort &port)
{
    using namespace envpanel;
    switch (options.command) {
    case CliCommand::Read: return std::make_unique<ReadCommand>(options, port);
    case CliCommand::Address: return std::make_unique<AddressCommand>(options, port);
    case CliCommand::SetAddress: return std::make_unique<SetAddressCommand>(options, port);
    case CliCommand::Info: return std::make_unique<InfoCommand>(options, port);
    case CliCommand::Scan: return std::make_unique<ScanCommand>(options, port);
    case CliCommand::Check: return std::make_unique<CheckCommand>(options, port);
    case CliCommand::Commission: return std::make_unique<CommissionCommand>(options, port);
    case CliCommand::Serve: break; // not on one board: ServeCommand
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace envpanel;
    Console::prepare();
    const CliParse parse = parseCliArguments(Console::arguments(argc, argv));
    switch (parse.outcome) {
    case CliParse::Outcome::Help:
        std::fputs(cliUsage().c_str(), stdout);
        return CliExit::Success;
    case CliParse::Outcome::Version:
        std::printf("envpanel-cli %s\n", ENVPANEL_VERSION);
        return CliExit::Success;
    case CliParse::Outcome::UsageError:
        std::fprintf(stderr, "envpanel-cli: %s\n", parse.error.c_str());
        return CliExit::UsageError;
    case CliParse::Outcome::Run:
        break;
    }

    // Qt's own event loop rather than glib's, which costs more a pass: the
    // command line waits on one port and a few timers, and needs nothing of glib.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const CliOptions &options = parse.options;
    CliPort port(options);
    if (!port.open()) {
        std::fprintf(stderr, "envpanel-cli: %s\n", qPrintable(port.errorString()));
        return CliExit::PortFailure;
    }
    Console::failClosedPipeWrites();
    // A closed terminal ends the run as it always has, without a summary to
    // write to it.
    StopSignals stopSignals(StopSignals::HangUp::Ends);
    // The command begins inside the event loop, so that its end can leave it.
    const auto run = [&](auto &command) {
        using Command = std::remove_reference_t<decltype(command)>;
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &command, &Command::stop);
        QObject::connect(&command, &Command::done, &app, [](int status) { QCoreApplication::exit(status); });
        QTimer::singleShot(0, &command, &Command::start);
        return app.exec();
    };
    if (options.command == CliCommand::Serve) {
        ServeCommand serve(options, port);
        return run(serve);
    }
    const std::unique_ptr<BoardCommand> command = boardCommand(options, port);
    return run(*command);
}
