#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace envpanel {

namespace {

const char *const commandList = "read, address, set-address, info, scan";

struct Range {
    long long low;
    long long high;
};

std::string rangeText(Range range)
{
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

std::optional<CliCommand> commandNamed(const std::string &name)
{
    if (name == "read")
        return CliCommand::Read;
    if (name == "address")
        return CliCommand::Address;
    if (name == "set-address")
        return CliCommand::SetAddress;
    if (name == "info")
        return CliCommand::Info;
    if (name == "scan")
        return CliCommand::Scan;
    return std::nullopt;
}

bool isGlobal(const std::string &name)
{
    return name == "--port" || name == "--baud" || name == "--timeout" || name == "--retries";
}

// The options each command takes, besides the global ones.
bool takes(CliCommand command, const std::string &name)
{
    switch (command) {
    case CliCommand::Read:
        return name == "--address" || name == "--count" || name == "--interval" || name == "--format";
    case CliCommand::Info:
        return name == "--address";
    case CliCommand::SetAddress:
        return name == "--from" || name == "--to";
    case CliCommand::Scan:
        return name == "--from" || name == "--to" || name == "--format";
    case CliCommand::Address:
        return false;
    }
    return false;
}

bool knownOption(const std::string &name)
{
    for (CliCommand command : {CliCommand::Read, CliCommand::Info, CliCommand::SetAddress, CliCommand::Scan}) {
        if (takes(command, name))
            return true;
    }
    return isGlobal(name);
}

const char *commandName(CliCommand command)
{
    switch (command) {
    case CliCommand::Read: return "read";
    case CliCommand::Address: return "address";
    case CliCommand::SetAddress: return "set-address";
    case CliCommand::Info: return "info";
    case CliCommand::Scan: return "scan";
    }
    return "";
}

class Parser
{
public:
    explicit Parser(const std::vector<std::string> &arguments) : m_arguments(arguments) {}

    CliParse run();

private:
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }
    bool number(const std::string &name, const std::string &text, Range range, int &out);
    bool option(const std::string &name, const std::string &value);
    bool port(const std::string &value);
    bool format(const std::string &value, bool csvAllowed);

    const std::vector<std::string> &m_arguments;
    CliOptions m_options;
    bool m_haveCommand = false;
    bool m_haveFrom = false;
    bool m_haveTo = false;
    std::string m_error;
};

bool Parser::number(const std::string &name, const std::string &text, Range range, int &out)
{
    long long value = 0;
    const char *first = text.data();
    const char *last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!digitsOnly || end != last)
        return fail(name + ": '" + text + "' is not a number (" + rangeText(range) + ")");
    // Too many digits for any integer is out of range as well.
    if (error == std::errc::result_out_of_range || value < range.low || value > range.high)
        return fail(name + ": " + text + " is not in " + rangeText(range));
    out = int(value);
    return true;
}

bool Parser::port(const std::string &value)
{
    // COM n as the window names its ports, in either case.
    if (value.size() > 3) {
        std::string head = value.substr(0, 3);
        std::transform(head.begin(), head.end(), head.begin(), [](char c) { return char(c & ~0x20); });
        const std::string digits = value.substr(3);
        int n = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (head == "COM" && error == std::errc() && end == digits.data() + digits.size()
            && digits[0] != '0' && n >= 1 && n <= 25) {
            m_options.comPort = n;
            m_options.devicePath.clear();
            return true;
        }
    }
    if (value.find('/') != std::string::npos) {
        m_options.devicePath = value;
        return true;
    }
    return fail("--port: '" + value + "' is not COM1..COM25 or a device path");
}

bool Parser::format(const std::string &value, bool csvAllowed)
{
    if (value == "text")
        m_options.format = OutputFormat::Text;
    else if (value == "json")
        m_options.format = OutputFormat::Json;
    else if (value == "csv" && csvAllowed)
        m_options.format = OutputFormat::Csv;
    else
        return fail("--format: '" + value + "' is not one of " + (csvAllowed ? "text, csv, json" : "text, json"));
    return true;
}

bool Parser::option(const std::string &name, const std::string &value)
{
    CliOptions &o = m_options;
    if (name == "--port")
        return port(value);
    if (name == "--baud") {
        int baud = 0;
        if (!number(name, value, {1, 4000000}, baud))
            return false;
        if (std::find(std::begin(boardBaudRates), std::end(boardBaudRates), baud) == std::end(boardBaudRates))
            return fail("--baud: " + value + " is not one of 2400, 4800, 9600, 19200, 38400");
        o.baud = baud;
        return true;
    }
    if (name == "--timeout")
        return number(name, value, {0, 60000}, o.timeoutMs);
    if (name == "--retries")
        return number(name, value, {0, 10}, o.retries);
    if (name == "--address")
        return number(name, value, {1, 250}, o.address);
    if (name == "--count")
        return number(name, value, {0, 1000000000}, o.count);
    if (name == "--interval")
        return number(name, value, {0, 3600000}, o.intervalMs);
    if (name == "--format")
        return format(value, o.command == CliCommand::Read);
    const bool change = o.command == CliCommand::SetAddress;
    if (name == "--from") {
        m_haveFrom = true;
        // A board may still carry an address above 250 from elsewhere; it can be moved.
        return number(name, value, {1, change ? 255 : 250}, change ? o.presentAddress : o.scanFrom);
    }
    if (name == "--to") {
        m_haveTo = true;
        return number(name, value, {1, 250}, change ? o.newAddress : o.scanTo);
    }
    return fail(name + ": unknown option");
}

CliParse Parser::run()
{
    CliParse result;
    for (const std::string &argument : m_arguments) {
        if (argument == "--help" || argument == "-h") {
            result.outcome = CliParse::Outcome::Help;
            return result;
        }
        if (argument == "--version") {
            result.outcome = CliParse::Outcome::Version;
            return result;
        }
    }

    for (std::size_t i = 0; i < m_arguments.size() && m_error.empty(); ++i) {
        const std::string &argument = m_arguments[i];
        if (argument.size() > 1 && argument[0] == '-') {
            const std::size_t equals = argument.find('=');
            const std::string name = argument.substr(0, equals);
            if (!knownOption(name)) {
                fail(name + ": unknown option");
                break;
            }
            if (!isGlobal(name)) {
                if (!m_haveCommand) {
                    fail(name + ": give it after the command");
                    break;
                }
                if (!takes(m_options.command, name)) {
                    fail(name + ": not an option of " + commandName(m_options.command));
                    break;
                }
            }
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < m_arguments.size()) {
                value = m_arguments[++i];
            } else {
                fail(name + ": needs a value");
                break;
            }
            option(name, value);
        } else if (!m_haveCommand) {
            const std::optional<CliCommand> command = commandNamed(argument);
            if (!command) {
                fail("'" + argument + "': unknown command (" + commandList + ")");
                break;
            }
            m_options.command = *command;
            m_haveCommand = true;
        } else {
            fail("'" + argument + "': unexpected argument");
        }
    }

    if (m_error.empty() && !m_haveCommand)
        fail(std::string("no command given (") + commandList + ")");
    if (m_error.empty() && m_options.command == CliCommand::SetAddress) {
        if (!m_haveFrom)
            fail("set-address: --from is required (1..255)");
        else if (!m_haveTo)
            fail("set-address: --to is required (1..250)");
    }
    if (m_error.empty() && m_options.command == CliCommand::Scan && m_options.scanFrom > m_options.scanTo)
        fail("--from: " + std::to_string(m_options.scanFrom) + " is above --to "
             + std::to_string(m_options.scanTo));

    if (!m_error.empty()) {
        result.outcome = CliParse::Outcome::UsageError;
        result.error = m_error;
        return result;
    }
    result.options = m_options;
    return result;
}

} // namespace

CliParse parseCliArguments(const std::vector<std::string> &arguments)
{
    return Parser(arguments).run();
}

std::string cliUsage()
{
    return R"(Usage: envpanel-cli [--port COM1|DEVICE] [--baud 9600] [--timeout MS] [--retries N] COMMAND [options]
Reads and commissions the environmental sensor board over Modbus RTU (8N1).

Commands:
  read         [--address A] [--count N] [--interval MS] [--format text|csv|json]
               the four readings of the board at A (default 1), until
               SIGINT or SIGTERM with --count 0
  address      the address of the one board on the line (the read at 250)
  set-address  --from P --to N
               change the address from P (1..255) to N (1..250), then confirm
               it by a read at N; prints "P -> N"
  info         [--address A]  the device-information text
  scan         [--from 1] [--to 250] [--format text|json]
               reads register 0 at each address; one line per board found

Options:
  --port COM1|DEVICE  COM1..COM25 as the window maps them, or a device path
                      (default COM1)
  --baud RATE         2400, 4800, 9600, 19200 or 38400 (default 9600)
  --timeout MS        how long to wait for a reply beyond the time the request
                      and the reply need on the wire, 0..60000 (default 200)
  --retries N         requests sent again after a silent or garbled reply,
                      0..10 (default 2); never after an exception reply, and a
                      scan does not retry a silent address
  --address A         the board's address, 1..250 (default 1)
  --count N           readings to take, 0..1000000000 (default 1; 0: until
                      interrupted); with N > 0 the first failed reading ends the
                      run, with 0 it is reported and reading goes on
  --interval MS       from the start of one reading to the next, 0..3600000
                      (default 1000)
  --format FORMAT     text, csv or json for read; text or json for scan
  --from A, --to A    set-address: present and new address; scan: the range
  --help              show this text
  --version           show the version

Exit status: 0 success (a read stopped by SIGINT or SIGTERM once a reading was
printed); 1 no valid reply after the retries, a scan that found nothing, or a
stop before that; 2 usage error; 3 the port cannot be opened or went away.
)";
}

} // namespace envpanel
