/*
 * Turns the command line into a CliParse, which holds the filled-in options, a usage error, or a
 * request for help or the version, and builds the help text. A table of options and a table of
 * commands drive both jobs, so a row added there reaches the parser and the help together.
 * Parser::run reads the port's options and the command first, then the rest, because the command
 * decides what some options mean. Each value is checked and stored by its row's function, and
 * checks across several options come last. The first error recorded is the one reported, and the
 * later stages are skipped once there is one.
 */
#include "cli/CliOptions.h"

#include "site/AddressList.h"

#include "board/BaudRates.h"
#include "cli/DevicePath.h"
#include "modbustcp/ServerLimits.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace envpanel {

namespace {

// Both ends belong to the range. They are long long so that number() can compare a parsed value
// with them before it is narrowed to int.
struct Range {
    long long low;
    long long high;
};

QString rangeText(Range range)
{
    return QStringLiteral("%1..%2").arg(range.low).arg(range.high);
}

// The values the numeric options take, for the parser and --help alike.
constexpr Range addressRange{1, 250};
// A board may still carry an address above 250 from elsewhere; it can be moved.
constexpr Range presentAddressRange{1, 255};
constexpr Range timeoutRange{0, 60000};
constexpr Range retriesRange{0, 10};
// The upper end has to stay within int, because number() narrows an accepted value to int without
// a further test; 1000000000 is below 2147483647.
constexpr Range countRange{0, 1000000000};
constexpr Range intervalRange{0, 3600000};
constexpr Range percentRange{0, 100};
// Starts at 1 because port 0 cannot be connected to; listen() passes its own range from 0, where 0
// asks for a free port.
constexpr Range tcpPortRange{1, 65535};
// A check reads this often unless told, back to back.
constexpr int checkCount = 100;
constexpr int checkIntervalMs = 0;

// "2400, 4800, 9600, 19200" and the last one joined by last.
QString baudRateList(const QString &last)
{
    // With " or " as last and the rates 2400, 4800, 9600 and 19200 the result is "2400, 4800, 9600
    // or 19200".
    QStringList rates;
    for (const int rate : boardBaudRates)
        rates << QString::number(rate);
    // Taken off before the join, so that the join covers the other rates alone. This needs at
    // least one rate in the table, since takeLast() must not be called on an empty list.
    const QString tail = rates.takeLast();
    return rates.join(QStringLiteral(", ")) + last + tail;
}

// The numbers and COM n that nearly every run is given are checked by hand: a
// regular expression compiled for them costs a one-shot read more than the
// rest of its command line. Each check takes what "^...$" would.

// The text without the one line end that "$" lets stand before the end.
QStringView beforeFinalLineEnd(const QString &text)
{
    // The result is a view into text and is valid only as long as text is. One line end goes:
    // "9600\n" becomes "9600", while "9600\n\n" keeps a line end and then fails isDigits().
    return text.endsWith(QLatin1Char('\n')) ? QStringView(text).chopped(1) : QStringView(text);
}

// "[0-9]+".
bool isDigits(QStringView text)
{
    // The empty test is needed because all_of is true for an empty range. Comparing with '0' and
    // '9' keeps out the digits of other scripts, which QChar::isDigit() would let through.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// n of "COMn" in either case, n being "[1-9][0-9]?"; 0 for anything else.
int comNumber(const QString &value)
{
    // The view points into value, which the caller keeps alive for the whole call.
    const QStringView text = beforeFinalLineEnd(value);
    // Three letters and one or two digits make 4 or 5 characters, so "COM7" and "COM25" go on
    // while "COM" and "COM100" give 0. The test also makes sure that sliced(3) below leaves
    // something for front().
    if (text.size() < 4 || text.size() > 5 || !text.startsWith(u"COM", Qt::CaseInsensitive))
        return 0;
    const QStringView digits = text.sliced(3);
    // A leading zero is refused, so "COM07" is not another spelling of COM7. isDigits() comes
    // first, which also covers an empty view before front() is read.
    if (!isDigits(digits) || digits.front() == u'0')
        return 0;
    // Anything from 1 to 99 can come out here; port() applies the limit of 25.
    return digits.toInt();
}

// Declared ahead because the function pointers in the two table rows below name it before it is
// defined.
class Parser;

// One row of the option table. help and take are plain function pointers, so the lambdas in the
// table cannot capture anything; whatever they change is reached through the Parser they are
// given.
struct OptionInfo {
    QString name;
    // Its text in --help, made only when that is asked for.
    QString (*help)();
    // Also decides how the command line is split: with a name here the following argument is
    // consumed as the value, both by QCommandLineParser and by optionArguments().
    QString valueName; // empty: the option takes no value
    // Checks the value and takes it into the options; none for --help and --version.
    bool (*take)(Parser &parser, const QString &name, const QString &value);
};

// One row of the command table. options is the list that run() accepts after the command, so an
// option missing from it is refused for that command even though it exists. validate is null when
// there is nothing to check across options.
struct CommandInfo {
    CliCommand command;
    QString name;
    QStringList options; // its own, besides the port's
    // Its lines under "Commands:" in --help, after the name column.
    QString help;
    // What the command needs of its options together, once all are read.
    bool (Parser::*validate)();
};

// Meant for a single run: the options, the have-flags and the error build up in the members and
// are not reset between runs. It starts from the defaults of CliOptions, and each accepted option
// overwrites its own fields.
class Parser
{
public:
    // Every option, in the order --help lists them.
    static const std::vector<OptionInfo> &options();
    // Public, like options(), because the free functions below walk the tables too.
    static const std::vector<CommandInfo> &commands();

    CliParse run(const QStringList &arguments);

private:
    // Returns false so that a check can record its message and give up in one statement. A later
    // message does not replace an earlier one, so a check that fails as a consequence cannot hide
    // the cause.
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    // Reads the options of arguments; with stopAtCommand, those before the command.
    bool parse(QCommandLineParser &parser, const QStringList &arguments, bool stopAtCommand);
    // Looks the option up in the table and hands the value to its take function; the name comes
    // without its dashes.
    bool apply(const QString &name, const QString &value);

    // The checks of the values.
    bool number(const QString &name, const QString &text, Range range, int &out);
    bool percent(const QString &name, const QString &text, Range range, double &out);
    bool port(const QString &value);
    bool baud(const QString &name, const QString &value);
    bool address(const QString &name, const QString &value);
    bool listen(const QString &value);
    bool format(const QString &value);

    bool validateSetAddress();
    bool validateScan();
    bool validateCheck();
    bool validateCommission();

    CliOptions m_options;
    // Points into the static command table, so it stays valid for the whole run. It is null until
    // the command has been recognised.
    const CommandInfo *m_command = nullptr;
    // The have-flags tell an option that was given from a field still at its default, which the
    // field's value alone cannot show.
    bool m_haveFrom = false;
    bool m_haveTo = false;
    bool m_haveCount = false;
    bool m_haveInterval = false;
    bool m_haveFirst = false;
    // Empty stands for no error so far, so each message passed to fail() has to have some text.
    QString m_error;
};

// The table is built on the first call and then shared. The lambdas may touch the private members
// of Parser because they are written inside one of its member functions.
const std::vector<OptionInfo> &Parser::options()
{
    static const std::vector<OptionInfo> table{
        {QStringLiteral("port"),
         [] {
             return QStringLiteral("COM1..COM25 as the window maps them, a device path, a gateway that "
                                   "serves the line over TCP (RTU over TCP), or a Modbus TCP gateway (port 502 "
                                   "unless given) (default COM1); through a Modbus TCP gateway info and "
                                   "set-address need one that passes the board's frames unchanged (its device "
                                   "information, function 26, and its six-byte answer to the change)");
         },
         QStringLiteral("COM1|DEVICE|tcp://HOST:PORT|modbus-tcp://HOST[:PORT]"),
         [](Parser &parser, const QString &, const QString &value) {
             return parser.port(value);
         }},
        {QStringLiteral("baud"),
         [] {
             // The default shown is read from a fresh CliOptions, here and in the other help
             // texts, so that --help follows a changed default by itself.
             return QStringLiteral("%1 (default %2); through a gateway, the rate of its line; scan also takes "
                                   "all")
                     .arg(baudRateList(QStringLiteral(" or "))).arg(CliOptions().baud);
         },
         QStringLiteral("RATE"),
         [](Parser &parser, const QString &name, const QString &value) {
             return parser.baud(name, value);
         }},
        {QStringLiteral("timeout"),
         [] {
             return QStringLiteral("how long to wait for a reply beyond the time the request and the reply "
                                   "need on the wire, %1 (default %2)")
                     .arg(rangeText(timeoutRange)).arg(CliOptions().timeoutMs);
         },
         QStringLiteral("MS"),
         [](Parser &parser, const QString &name, const QString &value) {
             return parser.number(name, value, timeoutRange, parser.m_options.timeoutMs);
         }},
        {QStringLiteral("retries"),
         [] {
             return QStringLiteral("requests sent again after a silent or garbled reply, %1 (default %2); "
                                   "never after an exception reply, a scan does not retry a silent address, and "
                                   "a check sends each request once")
                     .arg(rangeText(retriesRange)).arg(CliOptions().retries);
         },
         QStringLiteral("N"),
         [](Parser &parser, const QString &name, const QString &value) {
             return parser.number(name, value, retriesRange, parser.m_options.retries);
         }},
        {QStringLiteral("address"),
         [] {
             return QStringLiteral("the board's address, %1 (default %2); read takes a list of boards to read in "
                                   "turn, e.g. 1,3,7-9")
                     .arg(rangeText(addressRange)).arg(CliOptions().address);
         },
         QStringLiteral("A"),
         [](Parser &parser, const QString &name, const QString &value) {
             return parser.address(name, value);
         }},
        {QStringLiteral("count"),
         [] {
             return QStringLiteral("readings (rounds of the boards) to take, %1 (default %2; 0: until "
                                   "interrupted); with N > 0 a failed reading ends the run after its round, with 0 "
                                   "a board's silence and its recovery are reported once each and reading goes on")
                     .arg(rangeText(countRange)).arg(CliOptions().count);
         },
         QStringLiteral("N"),
         [](Parser &parser, const QString &name, const QString &value) {
             // Noted so that validateCheck() can tell an explicit count, 0 included, from none. It
             // does no harm to set it before the check, because a refused value ends the run
             // anyway.
             parser.m_haveCount = true;
             return parser.number(name, value, countRange, parser.m_options.count);
         }},
        {QStringLiteral("interval"),
         [] {
             return QStringLiteral("from the start of one reading (of one round of the boards) to the next, %1 "
                                   "(default %2)")
                     .arg(rangeText(intervalRange)).arg(CliOptions().intervalMs);
         },
         QStringLiteral("MS"),
         [](Parser &parser, const QString &name, const QString &value) {
             parser.m_haveInterval = true;
             return parser.number(name, value, intervalRange, parser.m_options.intervalMs);
         }},
        {QStringLiteral("format"),
         [] {
             return QStringLiteral("text, csv, json or influx (InfluxDB's line protocol) for read; text or json "
                                   "for scan and check");
         },
         QStringLiteral("FORMAT"),
         [](Parser &parser, const QString &, const QString &value) {
             return parser.format(value);
         }},
        {QStringLiteral("prom-file"),
         [] {
             return QStringLiteral("read: after every round, the Prometheus text of the boards and the line for "
                                   "node-exporter's textfile collector, replaced whole; serve: the line's, at most "
                                   "once a second");
         },
         QStringLiteral("PATH"),
         [](Parser &parser, const QString &name, const QString &value) {
             // An empty path can arrive as "--prom-file=", which QCommandLineParser accepts as a
             // value of no characters.
             if (value.isEmpty())
                 return parser.fail(name + QStringLiteral(": give the file's path"));
             parser.m_options.promFile = value.toStdString();
             return true;
         }},
        {QStringLiteral("quiet"),
         [] {
             return QStringLiteral("read: no summary of the line on stderr");
         },
         {},
         [](Parser &parser, const QString &, const QString &) {
             parser.m_options.quiet = true;
             return true;
         }},
        {QStringLiteral("min-success"),
         [] {
             return QStringLiteral("check: the share of readings accepted that passes, %1 % (default %2)")
                     .arg(rangeText(percentRange)).arg(CliOptions().minSuccess);
         },
         QStringLiteral("PERCENT"),
         [](Parser &parser, const QString &name, const QString &value) {
             return parser.percent(name, value, percentRange, parser.m_options.minSuccess);
         }},
        {QStringLiteral("from"),
         [] {
             return QStringLiteral("set-address: the present address, %1; scan: the first address (default %2)")
                     .arg(rangeText(presentAddressRange)).arg(CliOptions().scanFrom);
         },
         QStringLiteral("A"),
         [](Parser &parser, const QString &name, const QString &value) {
             // The command is already known here: --from is not among the port's options, so run()
             // applies it only after the command has been stored.
             parser.m_haveFrom = true;
             // set-address: the board's present address, which may be above 250.
             if (parser.m_options.command == CliCommand::SetAddress)
                 return parser.number(name, value, presentAddressRange, parser.m_options.presentAddress);
             return parser.number(name, value, addressRange, parser.m_options.scanFrom);
         }},
        {QStringLiteral("to"),
         [] {
             return QStringLiteral("set-address: the new address, %1; scan: the last address (default %2)")
                     .arg(rangeText(addressRange)).arg(CliOptions().scanTo);
         },
         QStringLiteral("A"),
         [](Parser &parser, const QString &name, const QString &value) {
             parser.m_haveTo = true;
             // The condition picks the field that number() writes to, so "set-address --to 7"
             // fills newAddress and leaves scanTo at its default, and for a scan it is the other
             // way round.
             return parser.number(name, value, addressRange,
                                  parser.m_options.command == CliCommand::SetAddress ? parser.m_options.newAddress
                                                                                    : parser.m_options.scanTo);
         }},
        {QStringLiteral("first"),
         [] {
             return QStringLiteral("commission: the first address to give, %1").arg(rangeText(addressRange));
         },
         QStringLiteral("N"),
         [](Parser &parser, const QString &name, const QString &value) {
             parser.m_haveFirst = true;
             return parser.number(name, value, addressRange, parser.m_options.firstAddress);
         }},
        {QStringLiteral("last"),
         [] {
             return QStringLiteral("commission: the last address to give, %1 (default %2)")
                     .arg(rangeText(addressRange)).arg(CliOptions().lastAddress);
         },
         QStringLiteral("M"),
         [](Parser &parser, const QString &name, const QString &value) {
             return parser.number(name, value, addressRange, parser.m_options.lastAddress);
         }},
        {QStringLiteral("skip"),
         [] {
             return QStringLiteral("commission: addresses not to give, e.g. 1,3,7-9");
         },
         QStringLiteral("LIST"),
         [](Parser &parser, const QString &name, const QString &value) {
             std::string why;
             // On failure the list is empty as an optional and why holds the reason, which goes
             // into the message behind the option's name.
             const std::optional<std::vector<int>> list = parseAddressList(value.toStdString(), &why);
             if (!list)
                 return parser.fail(name + QStringLiteral(": ") + QString::fromStdString(why));
             parser.m_options.skip = *list;
             return true;
         }},
        {QStringLiteral("report"),
         [] {
             return QStringLiteral("commission: the CSV file each board's row is appended to");
         },
         QStringLiteral("FILE"),
         [](Parser &parser, const QString &name, const QString &value) {
             // With an empty path refused here, validateCommission() can take an empty report
             // field to mean that the option was not given.
             if (value.isEmpty())
                 return parser.fail(name + QStringLiteral(": needs a file"));
             parser.m_options.report = value.toStdString();
             return true;
         }},
        {QStringLiteral("listen"),
         [] {
             return QStringLiteral("serve: the numeric address and TCP port to listen on (default %1:%2); "
                                   "a port alone listens on %1 only; port 0 takes a free one, named on stderr")
                     .arg(QString::fromStdString(CliOptions().listenAddress)).arg(CliOptions().listenPort);
         },
         QStringLiteral("[ADDRESS:]PORT"),
         [](Parser &parser, const QString &, const QString &value) {
             return parser.listen(value);
         }},
        {QStringLiteral("allow-write"),
         [] {
             return QStringLiteral("serve: also forward the board's writes (05, 06) and its device "
                                   "information (26); without it they are answered with exception 01");
         },
         {},
         [](Parser &parser, const QString &, const QString &) {
             parser.m_options.allowWrite = true;
             return true;
         }},
        {QStringLiteral("help"), [] { return QStringLiteral("show this text"); }, {}, nullptr},
        {QStringLiteral("version"), [] { return QStringLiteral("show the version"); }, {}, nullptr},
    };
    return table;
}

// The order of the rows is the order of the help text and of the list in the error messages. The
// port's options are not repeated in the rows, since run() accepts them with each command.
const std::vector<CommandInfo> &Parser::commands()
{
    static const std::vector<CommandInfo> list{
        {CliCommand::Read, QStringLiteral("read"),
         {QStringLiteral("address"), QStringLiteral("count"), QStringLiteral("interval"), QStringLiteral("format"),
          QStringLiteral("quiet"), QStringLiteral("prom-file")},
         QStringLiteral("[--address A[,B,C-D]] [--count N] [--interval MS]\n"
                        "[--format text|csv|json|influx] [--prom-file PATH] [--quiet]\n"
                        "the four readings of the boards at A... (default 1) in turn,\n"
                        "N rounds or until SIGINT or SIGTERM with --count 0; then a\n"
                        "summary of the line on stderr"),
         nullptr},
        {CliCommand::Address, QStringLiteral("address"), {},
         QStringLiteral("the address of the one board on the line (the read at 250)"),
         nullptr},
        {CliCommand::SetAddress, QStringLiteral("set-address"), {QStringLiteral("from"), QStringLiteral("to")},
         QStringLiteral("--from P --to N\n"
                        "change the address from P (1..255) to N (1..250), then confirm\n"
                        "it by a read at N; prints \"P -> N\""),
         &Parser::validateSetAddress},
        {CliCommand::Info, QStringLiteral("info"), {QStringLiteral("address")},
         QStringLiteral("[--address A]  the device-information text"),
         nullptr},
        {CliCommand::Scan, QStringLiteral("scan"),
         {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("format")},
         QStringLiteral("[--from 1] [--to 250] [--format text|json]\n"
                        "reads register 0 at each address; one line per board found;\n"
                        "with --baud all at each rate in turn, saying at which one"),
         &Parser::validateScan},
        {CliCommand::Check, QStringLiteral("check"),
         {QStringLiteral("address"), QStringLiteral("count"), QStringLiteral("interval"), QStringLiteral("format"),
          QStringLiteral("min-success")},
         QStringLiteral("[--address A] [--count N] [--interval MS] [--format text|json]\n"
                        "[--min-success PERCENT]\n"
                        "reads N times (default 100, back to back), each request once,\n"
                        "and reports what became of them and how long the board took;\n"
                        "exits 1 unless every reading, or PERCENT of them, was accepted"),
         &Parser::validateCheck},
        {CliCommand::Commission, QStringLiteral("commission"),
         {QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("skip"), QStringLiteral("report")},
         QStringLiteral("--first N [--last M] [--skip LIST] --report FILE\n"
                        "the production line: waits for one board at a time, gives it\n"
                        "the next free address from N, confirms it and appends its row\n"
                        "to FILE, then waits for it to be taken off; SIGINT ends it\n"
                        "with a summary"),
         &Parser::validateCommission},
        {CliCommand::Serve, QStringLiteral("serve"),
         {QStringLiteral("listen"), QStringLiteral("allow-write"), QStringLiteral("prom-file")},
         QStringLiteral("[--listen [ADDRESS:]PORT] [--allow-write] [--prom-file PATH]\n"
                        "a Modbus TCP server in front of the line, for the site's tools:\n"
                        "each client's request goes onto the line in turn, one at a time;\n"
                        "reads (03, 04) only unless --allow-write; at most %1 clients;\n"
                        "a silent board is answered with exception 0B, a lost port 0A;\n"
                        "until SIGINT or SIGTERM").arg(serverlimits::clients),
         nullptr},
    };
    return list;
}

// Used in the messages for a missing or unknown command, so these follow the table.
QString commandList()
{
    QStringList names;
    for (const CommandInfo &info : Parser::commands())
        names << info.name;
    return names.join(QStringLiteral(", "));
}

// The match is exact, so "Scan" is not found. The pointer refers to the static table and may be
// kept; null means there is no such command.
const CommandInfo *commandNamed(const QString &name)
{
    for (const CommandInfo &info : Parser::commands()) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

// The options of the port, taken before or after the command.
const QStringList &globalOptions()
{
    static const QStringList names{QStringLiteral("port"), QStringLiteral("baud"), QStringLiteral("timeout"),
                                   QStringLiteral("retries")};
    return names;
}

// Every option with its value's name, for the parser; their texts are --help's.
const QList<QCommandLineOption> &allOptions()
{
    // Built once by a lambda called on the spot, because each run uses the list for two parsers
    // and takesValue() searches it as well.
    static const QList<QCommandLineOption> list = [] {
        QList<QCommandLineOption> options;
        for (const OptionInfo &info : Parser::options())
            options << QCommandLineOption(info.name, QString(), info.valueName);
        return options;
    }();
    return list;
}

// Expects the name without dashes. An unknown name gives false, so the argument after an unknown
// option is looked at on its own rather than skipped as a value.
bool takesValue(const QString &bareName)
{
    return std::any_of(allOptions().begin(), allOptions().end(), [&](const QCommandLineOption &option) {
        return option.names().contains(bareName) && !option.valueName().isEmpty();
    });
}

// "--count" of "--count=3".
QString nameOf(const QString &argument)
{
    // An argument without "=" comes back whole.
    return argument.section(QLatin1Char('='), 0, 0);
}

// "count" of "--count=3" and of "-count".
QString bareNameOf(const QString &argument)
{
    QString name = nameOf(argument);
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name;
}

// The arguments that the parser reads as options, by index: up to the first
// other one (the command) when stopAtCommand, else all of them but the values
// they take.
QList<qsizetype> optionArguments(const QStringList &arguments, bool stopAtCommand)
{
    // Follows the same rules as QCommandLineParser, which does not tell where in the arguments an
    // option stood. For "--port COM3 read --count 5" with stopAtCommand the result is index 0
    // alone: COM3 is skipped as a value and "read" ends the walk.
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // After "--" the parser treats everything as positional, so there are no more options to
        // list.
        if (argument == QLatin1String("--"))
            break;
        // A lone "-" is an ordinary argument, not an option.
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            indexes << i;
            // The value is stepped over so that one starting with a dash is not mistaken for an
            // option: in "--interval -5" the "-5" belongs to --interval and is left for number()
            // to refuse. With "--interval=-5" the value sits in the same argument and nothing is
            // skipped.
            if (!argument.contains(QLatin1Char('=')) && takesValue(bareNameOf(argument)))
                ++i;
        } else if (stopAtCommand) {
            break;
        }
    }
    return indexes;
}

// Expects a parser without options, since it adds the full list itself. Both passes get the full
// list, so an option in the wrong place is still recognised here and run() can say where it
// belongs.
bool Parser::parse(QCommandLineParser &parser, const QStringList &arguments, bool stopAtCommand)
{
    // Makes "-count" one word instead of the five short options c, o, u, n and t, so that the loop
    // below can refuse it by its whole name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Before the command the parser has to stop at the first ordinary argument; the command and
    // everything after it then come back as positional arguments for the second pass.
    parser.setOptionsAfterPositionalArgumentsMode(stopAtCommand ? QCommandLineParser::ParseAsPositionalArguments
                                                                : QCommandLineParser::ParseAsOptions);
    parser.addOptions(allOptions());
    // QCommandLineParser takes the first entry for the program's name and skips it. Without the
    // one put in front, the first real argument would be lost.
    const bool parsed = parser.parse(QStringList{QStringLiteral("envpanel-cli")} + arguments);

    // Options are spelt with two dashes; the first option unknown is the one named.
    const QStringList unknown = parser.unknownOptionNames();
    // This runs before the result of parse() is looked at, because an unknown option makes that
    // false too and would then be reported as lacking a value.
    for (const qsizetype i : optionArguments(arguments, stopAtCommand)) {
        const QString &argument = arguments[i];
        // QCommandLineParser accepts "-count" as well as "--count", so the single dash has to be
        // refused here.
        const bool singleDash = !argument.startsWith(QLatin1String("--"));
        if (singleDash || unknown.contains(bareNameOf(argument)))
            return fail(nameOf(argument) + QStringLiteral(": unknown option"));
    }
    // The parser takes the next argument as the value whatever it is, so only
    // the last argument can lack one.
    if (!parsed)
        return fail(nameOf(arguments.last()) + QStringLiteral(": needs a value"));
    return true;
}

// Writes out only when the value is accepted; after a failure the field keeps what it had.
bool Parser::number(const QString &name, const QString &text, Range range, int &out)
{
    // Signs, inner blanks and empty text are refused, so "-5" is not a number here rather than out
    // of range. The three texts go into one arg() call on purpose: chained calls would replace a
    // "%3" that the user typed as if it were part of the message.
    if (!isDigits(beforeFinalLineEnd(text)))
        return fail(QStringLiteral("%1: '%2' is not a number (%3)").arg(name, text, rangeText(range)));
    bool fits = false;
    // Up to one final line end may still be in text; toLongLong() ignores surrounding white space,
    // so "9600\n" gives 9600.
    const long long value = text.toLongLong(&fits);
    // Too many digits for any integer is out of range as well.
    if (!fits || value < range.low || value > range.high)
        return fail(QStringLiteral("%1: %2 is not in %3").arg(name, text, rangeText(range)));
    // Cannot overflow, because the ranges passed in end at 1000000000 at most.
    out = int(value);
    return true;
}

bool Parser::percent(const QString &name, const QString &text, Range range, double &out)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!decimal.match(text).hasMatch())
        return fail(QStringLiteral("%1: '%2' is not a number (%3)").arg(name, text, rangeText(range)));
    const double value = text.toDouble();
    if (value < double(range.low) || value > double(range.high))
        return fail(QStringLiteral("%1: %2 is not in %3").arg(name, text, rangeText(range)));
    out = value;
    return true;
}

// The forms are tried in turn: the two gateway schemes, COM n, then a device path. Each accepting
// branch also resets what the others set, so that the last --port counts and at most one of
// gateway and devicePath is filled; comPort matters only when both are empty.
bool Parser::port(const QString &value)
{
    // A gateway: tcp://HOST:PORT, the host a name, an IPv4 address or [IPv6].
    if (value.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        static const QRegularExpression gateway(QStringLiteral("^tcp://([^:/\\[\\]]+|\\[[0-9A-Fa-f:.]+\\]):([0-9]{1,5})$"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = gateway.match(value);
        // Text that does not match becomes port 0, which is below the range, so a malformed
        // gateway and a bad port share one message. Five digits reach 99999 at most, which fits an
        // int and is then refused by the range.
        const int tcpPort = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (tcpPort < tcpPortRange.low || tcpPort > tcpPortRange.high)
            return fail(QStringLiteral("--port: '%1' is not tcp://HOST:PORT with PORT in %2")
                                .arg(value, rangeText(tcpPortRange)));
        m_options.gateway = value.toStdString();
        m_options.modbusTcp = false;
        m_options.devicePath.clear();
        return true;
    }
    // A Modbus TCP gateway: modbus-tcp://HOST[:PORT], 502 unless given.
    if (value.startsWith(QLatin1String("modbus-tcp://"), Qt::CaseInsensitive)) {
        static const QRegularExpression gateway(
                QStringLiteral("^modbus-tcp://([^:/\\[\\]]+|\\[[0-9A-Fa-f:.]+\\])(:([0-9]{1,5}))?$"),
                QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = gateway.match(value);
        // Three cases: no match gives 0 and is refused, a missing port counts as 502, and a given
        // one is converted. An explicit ":0" is captured as "0", not as empty, so it is refused
        // instead of becoming 502.
        const int tcpPort = !match.hasMatch() ? 0 : match.captured(3).isEmpty() ? 502 : match.captured(3).toInt();
        if (tcpPort < tcpPortRange.low || tcpPort > tcpPortRange.high)
            return fail(QStringLiteral("--port: '%1' is not modbus-tcp://HOST[:PORT] with PORT in %2")
                                .arg(value, rangeText(tcpPortRange)));
        // Kept as typed: the 502 assumed above serves the range test and is not written into the
        // text.
        m_options.gateway = value.toStdString();
        m_options.modbusTcp = true;
        m_options.devicePath.clear();
        return true;
    }

    // COM n as the window names its ports, in either case.
    const int comPort = comNumber(value);
    // COM26 to COM99 are well formed but outside this range, so they go on to isDevicePath() like
    // any other text.
    if (comPort >= 1 && comPort <= 25) {
        m_options.comPort = comPort;
        m_options.devicePath.clear();
        m_options.gateway.clear();
        m_options.modbusTcp = false;
        return true;
    }
    if (isDevicePath(value)) {
        m_options.devicePath = value.toStdString();
        m_options.gateway.clear();
        m_options.modbusTcp = false;
        return true;
    }
    return fail(QStringLiteral("--port: '%1' is not COM1..COM25 or a device path").arg(value));
}

bool Parser::listen(const QString &value)
{
    // PORT, IPv4:PORT or [IPv6]:PORT: a numeric address, as a listening socket takes it.
    static const QRegularExpression form(QStringLiteral(
            "^(?:(\\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\\]|(?:(?:25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])\\.){3}"
            "(?:25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])):)?([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(value);
    QString address = match.captured(1);
    // Only the IPv6 form has brackets: "[::1]:502" is stored as "::1".
    if (address.startsWith(QLatin1Char('[')))
        address = address.mid(1, address.size() - 2);
    if (!match.hasMatch())
        return fail(QStringLiteral("--listen: '%1' is not [ADDRESS:]PORT").arg(value));
    // Port 0: any free one, which the line it logs names.
    if (!number(QStringLiteral("--listen"), match.captured(2), {0, tcpPortRange.high}, m_options.listenPort))
        return false;
    if (!address.isEmpty())
        m_options.listenAddress = address.toStdString();
    return true;
}

bool Parser::format(const QString &value)
{
    // Depends on the command having been stored before the options after it are applied. It covers
    // influx as well as csv, and it also picks the list of formats shown in the error.
    const bool csvAllowed = m_options.command == CliCommand::Read;
    if (value == QLatin1String("text"))
        m_options.format = OutputFormat::Text;
    else if (value == QLatin1String("json"))
        m_options.format = OutputFormat::Json;
    else if (value == QLatin1String("csv") && csvAllowed)
        m_options.format = OutputFormat::Csv;
    else if (value == QLatin1String("influx") && csvAllowed)
        m_options.format = OutputFormat::Influx;
    else
        return fail(QStringLiteral("--format: '%1' is not one of %2")
                            .arg(value, csvAllowed ? QStringLiteral("text, csv, json, influx") : QStringLiteral("text, json")));
    return true;
}

bool Parser::baud(const QString &name, const QString &value)
{
    // Whether the command scans is known only once it is read.
    if (value == QLatin1String("all")) {
        // The single rate in baud is left alone. run() refuses this flag for commands other than
        // scan after everything has been read.
        m_options.everyBaudRate = true;
        return true;
    }
    // Cleared so that the last --baud counts: "--baud all --baud 9600" means 9600 alone.
    m_options.everyBaudRate = false;
    int rate = 0;
    // Checks only that this is a plausible number; the table below decides. 9601 passes here and
    // is refused there. The local rate keeps an unsupported value out of the options.
    if (!number(name, value, {1, 4000000}, rate))
        return false;
    if (std::find(boardBaudRates.begin(), boardBaudRates.end(), rate) == boardBaudRates.end())
        return fail(QStringLiteral("--baud: %1 is not one of %2").arg(value, baudRateList(QStringLiteral(", "))));
    m_options.baud = rate;
    return true;
}

// A list is looked for only in a read and only when there is a comma, or a dash after the first
// character. So "7-9" is a list, while "-5" goes to number() and is refused as not a number, as is
// "1,3" for the other commands.
bool Parser::address(const QString &name, const QString &value)
{
    // A read takes several boards: "1,3,7-9".
    if (m_options.command == CliCommand::Read
        && (value.contains(QLatin1Char(',')) || value.indexOf(QLatin1Char('-')) > 0)) {
        std::string why;
        const auto list = parseAddressList(value.toStdString(), &why);
        if (!list)
            return fail(name + QStringLiteral(": ") + QString::fromStdString(why));
        m_options.addresses = *list;
        // The single address follows the first of the list, so that the two fields agree; in the
        // branch below the list is made from the single address for the same reason.
        m_options.address = list->front();
        return true;
    }
    if (!number(name, value, addressRange, m_options.address))
        return false;
    m_options.addresses = {m_options.address};
    return true;
}

bool Parser::apply(const QString &bareName, const QString &value)
{
    const QString name = QStringLiteral("--") + bareName;
    for (const OptionInfo &info : options()) {
        // The rows for help and version have no take function. They are passed over here and would
        // end as unknown options, but run() answers both before any option is applied.
        if (info.name == bareName && info.take)
            return info.take(*this, name, value);
    }
    return fail(name + QStringLiteral(": unknown option"));
}

// Both addresses must be given outright, so the flags are tested rather than the values. The
// comparison comes last, when both fields are known to have been set by the user.
bool Parser::validateSetAddress()
{
    if (!m_haveFrom)
        return fail(QStringLiteral("set-address: --from is required (%1)").arg(rangeText(presentAddressRange)));
    if (!m_haveTo)
        return fail(QStringLiteral("set-address: --to is required (%1)").arg(rangeText(addressRange)));
    if (m_options.presentAddress == m_options.newAddress)
        return fail(QStringLiteral("set-address: the board is at %1 already").arg(m_options.newAddress));
    return true;
}

bool Parser::validateScan()
{
    // Equal ends are fine and scan one address. When only one end is given, it is compared with
    // the default of the other.
    if (m_options.scanFrom > m_options.scanTo)
        return fail(QStringLiteral("--from: %1 is above --to %2").arg(m_options.scanFrom).arg(m_options.scanTo));
    // Tested here and not in baud(), because --port may come after --baud.
    if (m_options.everyBaudRate && !m_options.gateway.empty())
        return fail(QStringLiteral("--baud: all cannot change the rate of a gateway's line"));
    return true;
}

// Replaces the general defaults with those of a check, but only where nothing was given: "check"
// alone takes 100 readings, while "check --count 0" keeps its 0. It sets values rather than
// testing them, so it does not fail.
bool Parser::validateCheck()
{
    if (!m_haveCount)
        m_options.count = checkCount;
    if (!m_haveInterval)
        m_options.intervalMs = checkIntervalMs;
    return true;
}

// --last needs no flag because it has a default, and --first is compared with that default when
// --last is left out. An empty report means that --report was not given.
bool Parser::validateCommission()
{
    if (!m_haveFirst)
        return fail(QStringLiteral("commission: --first is required (%1)").arg(rangeText(addressRange)));
    if (m_options.report.empty())
        return fail(QStringLiteral("commission: --report is required"));
    if (m_options.firstAddress > m_options.lastAddress)
        return fail(QStringLiteral("--first: %1 is above --last %2").arg(m_options.firstAddress).arg(m_options.lastAddress));
    return true;
}

// Works in stages, each entered only while there is no error: the options before the command, the
// command itself, the options after it, and then the checks that need them all.
CliParse Parser::run(const QStringList &arguments)
{
    CliParse result;
    // Asked for anywhere, even as another option's value, help and the version win.
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.outcome = CliParse::Outcome::Help;
            return result;
        }
        if (argument == QLatin1String("--version")) {
            result.outcome = CliParse::Outcome::Version;
            return result;
        }
    }

    // The port's options up to the command, then the command and the options after it.
    QCommandLineParser head;
    QStringList rest;
    if (parse(head, arguments, true)) {
        // Each option in the order given, so that the last one counts.
        QHash<QString, qsizetype> seen;
        // optionNames() repeats a name for each time it was given, and values() holds that name's
        // values in order, so the counter pairs them up. For "--baud 9600 --timeout 50 --baud
        // 19200" the indexes are 0, 0 and 1, and the baud rate ends as 19200.
        for (const QString &name : head.optionNames()) {
            // Such an option exists, but its meaning or permission depends on a command not yet
            // read, so "--count 5 read" is refused with a hint about the order.
            if (!globalOptions().contains(name)) {
                fail(QStringLiteral("--%1: give it after the command").arg(name));
                break;
            }
            if (!apply(name, head.values(name).value(seen[name]++)))
                break;
        }
        // Holds the command and everything after it, options included, because the first pass
        // stopped there.
        rest = head.positionalArguments();
    }
    // After a failed first pass rest is empty too, so the error is tested first to keep this from
    // looking like a missing command.
    if (m_error.isEmpty() && rest.isEmpty())
        fail(QStringLiteral("no command given (%1)").arg(commandList()));
    if (m_error.isEmpty()) {
        m_command = commandNamed(rest.first());
        if (!m_command)
            fail(QStringLiteral("'%1': unknown command (%2)").arg(rest.first(), commandList()));
    }

    QCommandLineParser tail;
    if (m_error.isEmpty()) {
        // Has to be set before any option after the command is applied: --from, --to, --format and
        // --address all look at it.
        m_options.command = m_command->command;
        rest.removeFirst();
        // None of the commands takes a plain argument, so "read 5" is refused and the 5 is named.
        if (parse(tail, rest, false) && !tail.positionalArguments().isEmpty())
            fail(QStringLiteral("'%1': unexpected argument").arg(tail.positionalArguments().first()));
    }
    if (m_error.isEmpty()) {
        // Counts afresh, since tail has its own lists of values. The port's options are accepted
        // here as well and override those given before the command.
        QHash<QString, qsizetype> seen;
        for (const QString &name : tail.optionNames()) {
            if (!globalOptions().contains(name) && !m_command->options.contains(name)) {
                fail(QStringLiteral("--%1: not an option of %2").arg(name, m_command->name));
                break;
            }
            // value() returns an empty string when the index is past the end, which is the case
            // for options without a value such as --quiet.
            if (!apply(name, tail.values(name).value(seen[name]++)))
                break;
        }
    }

    // The result can be ignored, because a failing check has recorded its message in m_error.
    if (m_error.isEmpty() && m_command->validate)
        (this->*m_command->validate)();
    // Tested at the end because --baud may stand before the command, where it is not yet known
    // whether this is a scan.
    if (m_error.isEmpty() && m_options.everyBaudRate && m_options.command != CliCommand::Scan)
        fail(QStringLiteral("--baud: all is for scan only"));

    if (!m_error.isEmpty()) {
        result.outcome = CliParse::Outcome::UsageError;
        result.error = m_error.toStdString();
        return result;
    }
    // The outcome is not touched on success, so it keeps the value that CliParse starts with.
    result.options = m_options;
    return result;
}

// Text broken into lines of at most width columns.
QStringList wrapped(const QString &text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank between the words. At a width of 57, a line of 50 still takes a word
        // of 6 and is closed before one of 7. A word longer than the width is not split but gets a
        // line to itself.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is still open when the words run out. Empty text gives no lines at all.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

// Expects the arguments without the program's name. A new Parser for each call means that nothing
// is carried over from an earlier one.
CliParse parseCliArguments(const std::vector<std::string> &arguments)
{
    QStringList list;
    for (const std::string &argument : arguments)
        list << QString::fromStdString(argument);
    return Parser().run(list);
}

// Asks in this order because comPort holds a number even when a gateway or a device path is in
// use, so it can be taken only when both are empty.
std::string portLabel(const CliOptions &options)
{
    if (!options.gateway.empty())
        return options.gateway;
    if (!options.devicePath.empty())
        return options.devicePath;
    return "COM" + std::to_string(options.comPort);
}

std::string cliUsage()
{
    constexpr qsizetype lineWidth = 79;
    // The text starts at column 15: two blanks, then the name padded to 13. The longest name,
    // "set-address", has 11 characters and so keeps two blanks before its text; leftJustified()
    // does not cut a longer name, which would push its first line to the right.
    constexpr qsizetype commandColumn = 15;
    constexpr qsizetype optionColumn = 22;

    QString usage = QStringLiteral(
            "Usage: envpanel-cli [--port COM1|DEVICE|tcp://HOST:PORT|modbus-tcp://HOST[:PORT]]\n"
            "                    [--baud 9600] [--timeout MS] [--retries N] COMMAND [options]\n"
            "Reads and commissions the environmental sensor board over Modbus RTU (8N1).\n"
            "\n"
            "Commands:\n");
    for (const CommandInfo &info : Parser::commands()) {
        // The first line goes beside the name and the others are indented to the same column, so
        // the line breaks written in the table are kept.
        const QStringList lines = info.help.split(QLatin1Char('\n'));
        usage += QStringLiteral("  ") + info.name.leftJustified(commandColumn - 2) + lines.first() + QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            usage += QString(commandColumn, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
    }

    usage += QStringLiteral("\nOptions:\n");
    for (const OptionInfo &option : Parser::options()) {
        QString label = QStringLiteral("  --") + option.name;
        if (!option.valueName.isEmpty())
            label += QLatin1Char(' ') + option.valueName;
        // Wrapped to 79 - 22 = 57 columns, so that the text together with its indent stays within
        // the line. Each option needs some help text, because lines.first() below must find a
        // line.
        const QStringList lines = wrapped(option.help(), lineWidth - optionColumn);
        // The name column ends at two spaces; a long name has its text below it.
        if (label.size() + 2 > optionColumn)
            usage += label + QLatin1Char('\n');
        else
            usage += label.leftJustified(optionColumn) + lines.first() + QLatin1Char('\n');
        // Starts at 0 when the label took a line of its own and at 1 when the first line already
        // stands beside it. "  --min-success PERCENT" is 23 wide and exceeds the column, while "
        // --prom-file PATH" at 18 leaves room.
        for (qsizetype i = label.size() + 2 > optionColumn ? 0 : 1; i < lines.size(); ++i)
            usage += QString(optionColumn, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
    }

    usage += QStringLiteral(
            "\n"
            "Exit status: 0 success (a read stopped by SIGINT or SIGTERM once a reading was\n"
            "printed); 1 no valid reply after the retries, an exception reply, a scan that\n"
            "found nothing, a check with fewer readings accepted than asked, or a stop\n"
            "before that, a commission run with a board that failed; 2 usage error;\n"
            "3 the port cannot be opened or went away (serve: or its address cannot be\n"
            "listened on); 4 standard output cannot be written (a full disk), or a\n"
            "commission report, or serve's --prom-file.\n");
    return usage.toStdString();
}

} // namespace envpanel
