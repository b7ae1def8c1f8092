// The command line as a script writes it: what runs, and the one-line message of
// each usage error, word for word.
#include "cli/CliOptions.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

using namespace envpanel;

namespace {

// Turns the QString arguments into the std::string list the parser takes. The list starts with the
// first real argument, with no program name in front. toStdString() writes UTF-8, so text outside
// ASCII reaches the parser as several bytes per character and comes back intact through
// fromStdString().
CliParse parse(const QStringList &arguments)
{
    std::vector<std::string> list;
    for (const QString &argument : arguments)
        list.push_back(argument.toStdString());
    return parseCliArguments(list);
}

// A device as the system names it, which --port takes as it is; on Windows the
// form COM ports above COM9 need.
#ifdef Q_OS_WIN
const QString deviceExample = QStringLiteral("\\\\.\\COM12");
#else
// Shared by the accepted and serve tables, which expect the path back unchanged at the head of the
// result.
const QString deviceExample = QStringLiteral("/dev/pts/4");
#endif

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name without the suffix then runs once per row. Each row parses its own
// arguments afresh, so no row depends on another.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void usageError_data();
    void usageError();
    void accepted_data();
    void accepted();
    void serve_data();
    void serve();
    void helpNamesEveryOption();
    void boards_data();
    void boards();
    void flagsAndShares_data();
    void flagsAndShares();
    void helpSaysWhatEachExitStatusMeans_data();
    void helpSaysWhatEachExitStatusMeans();
};

// Each row is a command line with exactly one message expected for it. Limits are mostly tried one
// step outside the range, so a bound that moves by one shows up here.
void TestCliOptions::usageError_data()
{
    // The column types must match what each row streams in and what QFETCH asks for. A plain
    // string literal streamed into a row is stored as a QString, so it fits the message column.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("address above") << QStringList{"read", "--address", "300"} << "--address: 300 is not in 1..250";
    QTest::newRow("address zero") << QStringList{"info", "--address=0"} << "--address: 0 is not in 1..250";
    // Twenty digits, more than an unsigned 64-bit integer holds (18446744073709551615). The value
    // must still be reported as out of range, with its digits given back in full, and not wrap
    // round or pass for text.
    QTest::newRow("address huge") << QStringList{"read", "--address", "99999999999999999999"}
                                  << "--address: 99999999999999999999 is not in 1..250";
    // Two wordings are kept apart: digits alone outside the range appear bare with "is not in",
    // while anything else appears in quotes with "is not a number".
    QTest::newRow("address text") << QStringList{"read", "--address", "1x"} << "--address: '1x' is not a number (1..250)";
    // The word after --address is taken as its value even though it begins with a dash; it is not
    // looked up as an option.
    QTest::newRow("address negative") << QStringList{"read", "--address", "-1"} << "--address: '-1' is not a number (1..250)";
    // A number is its digits alone, as a script writes it: no sign, no space, no other script's digits.
    QTest::newRow("address with a sign") << QStringList{"read", "--address", "+3"} << "--address: '+3' is not a number (1..250)";
    QTest::newRow("count after a space") << QStringList{"read", "--count", " 3"} << "--count: ' 3' is not a number (0..1000000000)";
    // Full-width digits count as digits in Unicode, so a parser that asks only whether a character
    // is a digit would let them through. The source must be read as UTF-8 for the arguments and
    // the message to agree.
    QTest::newRow("full-width rate") << QStringList{"--baud", "９６００", "read"} << "--baud: '９６００' is not a number (1..4000000)";
    QTest::newRow("new address 251") << QStringList{"set-address", "--from", "1", "--to", "251"} << "--to: 251 is not in 1..250";
    // The present address may go up to 255 but the new one only to 250. So --from 253 --to 7 is
    // within both ranges, while --from 7 --to 253 is not.
    QTest::newRow("present 256") << QStringList{"set-address", "--from", "256", "--to", "7"} << "--from: 256 is not in 1..255";
    QTest::newRow("no present") << QStringList{"set-address", "--to", "7"} << "set-address: --from is required (1..255)";
    QTest::newRow("no new") << QStringList{"set-address", "--from", "1"} << "set-address: --to is required (1..250)";
    // Both values are in range here; only the pair is refused, because nothing would change.
    QTest::newRow("no move") << QStringList{"set-address", "--from", "7", "--to", "7"} << "set-address: the board is at 7 already";
    QTest::newRow("scan to 251") << QStringList{"scan", "--to", "251"} << "--to: 251 is not in 1..250";
    QTest::newRow("scan from 251") << QStringList{"scan", "--from", "251"} << "--from: 251 is not in 1..250";
    // 200 and 100 are each valid in 1..250, so this error comes from comparing the two ends. The
    // same holds for --first and --last of commission further down.
    QTest::newRow("scan backwards") << QStringList{"scan", "--from", "200", "--to", "100"} << "--from: 200 is above --to 100";
    // The formats allowed depend on the command: read takes four, scan and check two. The message
    // lists those of the command in use, so csv is an error here but not for read.
    QTest::newRow("scan csv") << QStringList{"scan", "--format", "csv"} << "--format: 'csv' is not one of text, json";
    QTest::newRow("read xml") << QStringList{"read", "--format", "xml"} << "--format: 'xml' is not one of text, csv, json, influx";
    QTest::newRow("scan influx") << QStringList{"scan", "--format", "influx"} << "--format: 'influx' is not one of text, json";
    QTest::newRow("boards out of range") << QStringList{"read", "--address", "1,251"} << "--address: 251 is not in 1..250";
    QTest::newRow("boards downwards") << QStringList{"read", "--address", "9-7"} << "--address: 9-7 runs downwards";
    // Split at the commas this gives "1", "" and "3"; the middle entry must be reported and not
    // skipped.
    QTest::newRow("boards, an empty entry") << QStringList{"read", "--address", "1,,3"}
                                            << "--address: an empty entry is not an address or a range";
    // Only some commands take a list. For info the value must be one number, so the comma makes it
    // text and the message is that of a bad number.
    QTest::newRow("boards for info") << QStringList{"info", "--address", "1,2"} << "--address: '1,2' is not a number (1..250)";
    // A known option given to the wrong command gets its own wording, distinct from "unknown
    // option" for a name that no command has.
    QTest::newRow("prom file of a scan") << QStringList{"scan", "--prom-file", "x.prom"} << "--prom-file: not an option of scan";
    // 115200 passes the number rule (1..4000000) and fails only against the list of rates. The
    // full-width row above fails at the earlier step, hence its different message.
    QTest::newRow("baud") << QStringList{"--baud", "115200", "read"} << "--baud: 115200 is not one of 2400, 4800, 9600, 19200, 38400";
    // This row and the next two each go one above the upper limit: 60000 ms, 10 retries, and
    // 3600000 ms, which is one hour.
    QTest::newRow("timeout") << QStringList{"--timeout", "60001", "read"} << "--timeout: 60001 is not in 0..60000";
    QTest::newRow("retries") << QStringList{"read", "--retries", "11"} << "--retries: 11 is not in 0..10";
    QTest::newRow("interval") << QStringList{"read", "--interval", "3600001"} << "--interval: 3600001 is not in 0..3600000";
    // COM26 and COM0 lie just outside 1..25. The rows after them keep the number after COM strict:
    // no leading zero, space or sign, although many number parsers would read "01", " 3" and "+3"
    // without complaint.
    QTest::newRow("COM26") << QStringList{"--port", "COM26", "read"} << "--port: 'COM26' is not COM1..COM25 or a device path";
    QTest::newRow("COM0") << QStringList{"--port", "COM0", "read"} << "--port: 'COM0' is not COM1..COM25 or a device path";
    QTest::newRow("COM01") << QStringList{"--port", "COM01", "read"} << "--port: 'COM01' is not COM1..COM25 or a device path";
    QTest::newRow("COM 3") << QStringList{"--port", "COM 3", "read"} << "--port: 'COM 3' is not COM1..COM25 or a device path";
    QTest::newRow("COM+3") << QStringList{"--port", "COM+3", "read"} << "--port: 'COM+3' is not COM1..COM25 or a device path";
    QTest::newRow("COM100") << QStringList{"--port", "COM100", "read"} << "--port: 'COM100' is not COM1..COM25 or a device path";
    // A name without a directory is not completed to /dev/ttyUSB0; the caller has to write the
    // whole path.
    QTest::newRow("bare name") << QStringList{"--port", "ttyUSB0", "read"} << "--port: 'ttyUSB0' is not COM1..COM25 or a device path";
    QTest::newRow("missing value") << QStringList{"read", "--count"} << "--count: needs a value";
    QTest::newRow("option of another command") << QStringList{"scan", "--count", "3"} << "--count: not an option of scan";
    // The first word is the command called address, the second the option of the same spelling,
    // which that command does not take.
    QTest::newRow("address takes none") << QStringList{"address", "--address", "3"} << "--address: not an option of address";
    // Options for the port, such as --baud, may stand before the command, but --address may not,
    // and the message says where to put it.
    QTest::newRow("before the command") << QStringList{"--address", "3", "read"} << "--address: give it after the command";
    // The misspelling is what the row tests. Spelt correctly, the line would be accepted.
    QTest::newRow("unknown option") << QStringList{"read", "--adress", "3"} << "--adress: unknown option";
    QTest::newRow("short option") << QStringList{"read", "-a", "3"} << "-a: unknown option";
    // The list of commands appears word for word here and in the "no command" row below, so a new
    // command changes both.
    QTest::newRow("unknown command") << QStringList{"poll"} << "'poll': unknown command (read, address, set-address, info, scan, check, commission, serve)";
    QTest::newRow("commission without --first") << QStringList{"commission", "--report", "r.csv"}
                                                << "commission: --first is required (1..250)";
    // --last is left out as well, yet only --report is asked for, so --last is optional.
    QTest::newRow("commission without --report") << QStringList{"commission", "--first", "11"}
                                                 << "commission: --report is required";
    QTest::newRow("commission --first above --last")
        << QStringList{"commission", "--first", "20", "--last", "19", "--report", "r.csv"}
        << "--first: 20 is above --last 19";
    QTest::newRow("commission --first 251") << QStringList{"commission", "--first", "251", "--report", "r.csv"}
                                            << "--first: 251 is not in 1..250";
    QTest::newRow("no command") << QStringList{"--port", "COM2"} << "no command given (read, address, set-address, info, scan, check, commission, serve)";
    QTest::newRow("two commands") << QStringList{"read", "scan"} << "'scan': unexpected argument";
    // "all" comes before the command here, so whether it is allowed can be settled only once the
    // command is known. The same order with scan is accepted in flagsAndShares_data.
    QTest::newRow("every rate for a read") << QStringList{"--baud", "all", "read"} << "--baud: all is for scan only";
    // Even a scan cannot use every rate here, since the gateway drives the serial line and its
    // rate is not set from this end.
    QTest::newRow("every rate of a gateway") << QStringList{"--port", "tcp://127.0.0.1:4001", "scan", "--baud", "all"}
                                             << "--baud: all cannot change the rate of a gateway's line";
    QTest::newRow("gateway without a port") << QStringList{"--port", "tcp://127.0.0.1", "read"}
                                            << "--port: 'tcp://127.0.0.1' is not tcp://HOST:PORT with PORT in 1..65535";
    QTest::newRow("gateway port 0") << QStringList{"--port", "tcp://gateway:0", "read"}
                                    << "--port: 'tcp://gateway:0' is not tcp://HOST:PORT with PORT in 1..65535";
    QTest::newRow("gateway port 65536") << QStringList{"--port", "tcp://gateway:65536", "read"}
                                        << "--port: 'tcp://gateway:65536' is not tcp://HOST:PORT with PORT in 1..65535";
    QTest::newRow("Modbus TCP port 0") << QStringList{"--port", "modbus-tcp://gateway:0", "read"}
                                       << "--port: 'modbus-tcp://gateway:0' is not modbus-tcp://HOST[:PORT] with PORT in 1..65535";
    QTest::newRow("Modbus TCP with a path") << QStringList{"--port", "modbus-tcp://gateway/1", "read"}
                                            << "--port: 'modbus-tcp://gateway/1' is not modbus-tcp://HOST[:PORT] with PORT in 1..65535";
    // The address to listen on must be numeric; a host name is refused, even localhost. The next
    // row shows that each part of an IPv4 address must also fit 0..255.
    QTest::newRow("listen on a name") << QStringList{"serve", "--listen", "localhost:1502"}
                                      << "--listen: 'localhost:1502' is not [ADDRESS:]PORT";
    QTest::newRow("listen on 256.0.0.1") << QStringList{"serve", "--listen", "256.0.0.1:1502"}
                                         << "--listen: '256.0.0.1:1502' is not [ADDRESS:]PORT";
    // Digits alone are read as a port, so this gets the range message and not the one about the
    // form. The range starts at 0 here, where a port to connect to starts at 1.
    QTest::newRow("listen on port 65536") << QStringList{"serve", "--listen", "65536"}
                                          << "--listen: 65536 is not in 0..65535";
    QTest::newRow("writes allowed for a read") << QStringList{"read", "--allow-write"}
                                               << "--allow-write: not an option of read";
    QTest::newRow("check csv") << QStringList{"check", "--format", "csv"} << "--format: 'csv' is not one of text, json";
    // A share may have decimals, so 100.5 is a valid number and fails on the range only.
    QTest::newRow("share above 100") << QStringList{"check", "--min-success", "100.5"} << "--min-success: 100.5 is not in 0..100";
    QTest::newRow("share as text") << QStringList{"check", "--min-success", "most"} << "--min-success: 'most' is not a number (0..100)";
    QTest::newRow("share of a read") << QStringList{"read", "--min-success", "90"} << "--min-success: not an option of read";
    QTest::newRow("quiet scan") << QStringList{"scan", "--quiet"} << "--quiet: not an option of scan";
}

void TestCliOptions::usageError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliParse result = parse(arguments);
    // The outcome is checked first: a failing QCOMPARE leaves the slot, so a line accepted by
    // mistake is reported as such. The casts to int let Qt print both values.
    QCOMPARE(int(result.outcome), int(CliParse::Outcome::UsageError));
    QCOMPARE(QString::fromStdString(result.error), message);
}

// The expected text holds nine fields, put together in the same order by accepted(). Fields that
// the arguments don't set show the defaults, so changing one default affects many rows.
void TestCliOptions::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "port baud timeout retries command address count interval format"
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << QStringList{"read"} << "COM1 9600 200 2 read 1 1 1000 text";
    QTest::newRow("device path") << QStringList{"--port", deviceExample, "read", "--count", "0", "--format", "json"}
                                 << deviceExample + " 9600 200 2 read 1 0 1000 json";
    QTest::newRow("COM12") << QStringList{"--port", "COM12", "read"} << "COM12 9600 200 2 read 1 1 1000 text";
    // The port is kept as the number 25, and accepted() writes "COM" in front itself. That is why
    // com25 comes back in capitals.
    QTest::newRow("COM25 lower case") << QStringList{"--port", "com25", "info", "--address", "250"}
                                      << "COM25 9600 200 2 info 250 1 1000 text";
    // Both ways to give a value, --timeout=0 and --retries 0, work in one line. Zero is a valid
    // setting for both and must not be replaced by the defaults 200 and 2.
    QTest::newRow("globals after the command")
            << QStringList{"read", "--baud", "38400", "--timeout=0", "--retries", "0", "--interval", "50", "--format", "csv"}
            << "COM1 38400 0 0 read 1 1 50 csv";
    // A repeated option is no error: 5 is replaced by 9.
    QTest::newRow("last one counts") << QStringList{"read", "--address", "5", "--address", "9"}
                                     << "COM1 9600 200 2 read 9 1 1000 text";
    QTest::newRow("gateway") << QStringList{"--port", "tcp://127.0.0.1:4001", "--baud", "19200", "info"}
                             << "tcp://127.0.0.1:4001 19200 200 2 info 1 1 1000 text";
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    QTest::newRow("gateway by name, IPv6") << QStringList{"--port", "tcp://[::1]:502", "address"}
                                           << "tcp://[::1]:502 9600 200 2 address 1 1 1000 text";
    // A check reads a hundred times, back to back, unless told.
    QTest::newRow("check") << QStringList{"check"} << "COM1 9600 200 2 check 1 100 0 text";
    // The defaults of check, 100 readings and interval 0, must give way to what was typed, so 5
    // and 20 come through.
    QTest::newRow("check told") << QStringList{"check", "--count", "5", "--interval", "20", "--format", "json"}
                                << "COM1 9600 200 2 check 1 5 20 json";
}

// These rows cover the fields that accepted_data leaves out: the kind of connection, where to
// listen, and whether writes are allowed.
void TestCliOptions::serve_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "port modbus-tcp listen-address listen-port writes"
    QTest::addColumn<QString>("expected");

    QTest::newRow("safe by default") << QStringList{"--port", deviceExample, "serve"}
                                     << deviceExample + " line 127.0.0.1 502 reads";
    QTest::newRow("a port alone stays on 127.0.0.1") << QStringList{"serve", "--listen", "1502"}
                                                     << "COM1 line 127.0.0.1 1502 reads";
    QTest::newRow("every address, writes allowed")
            << QStringList{"serve", "--listen", "0.0.0.0:1502", "--allow-write"} << "COM1 line 0.0.0.0 1502 writes";
    // The brackets are only part of the written form; the stored address is ::1 without them.
    QTest::newRow("IPv6") << QStringList{"serve", "--listen", "[::1]:1502"} << "COM1 line ::1 1502 reads";
    QTest::newRow("through a Modbus TCP gateway, 502 unless told")
            << QStringList{"--port", "modbus-tcp://gateway.local", "read"}
            << "modbus-tcp://gateway.local modbus-tcp 127.0.0.1 502 reads";
    // The scheme is recognised in either case, but the label keeps it as typed. The 1502 belongs
    // to the gateway, so the port to listen on stays 502.
    QTest::newRow("Modbus TCP gateway with its port, upper case")
            << QStringList{"--port", "MODBUS-TCP://[::1]:1502", "serve"} << "MODBUS-TCP://[::1]:1502 modbus-tcp 127.0.0.1 502 reads";
    QTest::newRow("the last port counts") << QStringList{"--port", "modbus-tcp://gw", "--port", "tcp://gw:4001", "read"}
                                          << "tcp://gw:4001 line 127.0.0.1 502 reads";
}

void TestCliOptions::serve()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const CliParse result = parse(arguments);
    // Comparing the error with an empty string, and not just testing the outcome, makes a refused
    // row print the parser's own message.
    QCOMPARE(QString::fromStdString(result.error), QString());
    const CliOptions &o = result.options;
    // The three strings fill %1 to %3 in one call. Each later arg() takes the lowest place left,
    // so the listen port must come before the writes field.
    const QString got = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(QString::fromStdString(portLabel(o)), o.modbusTcp ? "modbus-tcp" : "line",
                                     QString::fromStdString(o.listenAddress))
                                .arg(o.listenPort)
                                .arg(o.allowWrite ? "writes" : "reads");
    QCOMPARE(got, expected);
}

void TestCliOptions::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const CliParse result = parse(arguments);
    QCOMPARE(QString::fromStdString(result.error), QString());
    QCOMPARE(int(result.outcome), int(CliParse::Outcome::Run));
    const CliOptions &o = result.options;
    // Both arrays are indexed by the value of the enum, so their order must follow the enumerators
    // in CliOptions. A row for a command other than these six needs its name added first.
    const char *commands[] = {"read", "address", "set-address", "info", "scan", "check"};
    const char *formats[] = {"text", "csv", "json", "influx"};
    // An empty string means the field was not set. The gateway is looked at first, then the device
    // path, and the COM number is used when both are empty.
    const QString port = !o.gateway.empty()    ? QString::fromStdString(o.gateway)
                         : o.devicePath.empty() ? QStringLiteral("COM%1").arg(o.comPort)
                                                : QString::fromStdString(o.devicePath);
    // Each arg() fills the lowest numbered place left, so the calls must stay in the order of the
    // fields. The port goes in first, so its text must not hold a percent sign followed by a
    // digit, which a later call would fill.
    const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                                .arg(port).arg(o.baud).arg(o.timeoutMs).arg(o.retries)
                                .arg(QLatin1String(commands[int(o.command)])).arg(o.address).arg(o.count)
                                .arg(o.intervalMs).arg(QLatin1String(formats[int(o.format)]));
    QCOMPARE(got, expected);
}

// Several boards on one line, read in turn, in the order given.
void TestCliOptions::boards_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("promFile");
    QTest::newRow("one board") << QStringList{"read"} << "1" << "";
    // A range includes both its ends: 7-9 becomes 7 8 9.
    QTest::newRow("a list with a range") << QStringList{"read", "--address", "1,3,7-9"} << "1 3 7 8 9" << "";
    // The list is not sorted, and a repeat is dropped: of 200,7,1,7 the second 7 goes and the
    // first keeps its place.
    QTest::newRow("as given, each once") << QStringList{"read", "--address", "200,7,1,7", "--format", "influx"}
                                        << "200 7 1" << "";
    QTest::newRow("the Prometheus file")
            << QStringList{"read", "--address", "1,7,200", "--count", "0", "--prom-file", "/run/envpanel/line1.prom"}
            << "1 7 200" << "/run/envpanel/line1.prom";
    // A later --address replaces the whole list and does not add to it: 1 2 3 is discarded and 9
    // remains.
    QTest::newRow("the last --address counts") << QStringList{"read", "--address", "1-3", "--address", "9"} << "9" << "";
}

void TestCliOptions::boards()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, addresses);
    QFETCH(QString, promFile);
    const CliParse result = parse(arguments);
    QCOMPARE(QString::fromStdString(result.error), QString());
    QStringList got;
    for (const int a : result.options.addresses)
        got << QString::number(a);
    QCOMPARE(got.join(QLatin1Char(' ')), addresses);
    // The single address must agree with the head of the list, whichever of the two a command
    // uses. front() needs a list that is not empty; the comparison above has already stopped a row
    // whose list came out empty.
    QCOMPARE(result.options.address, result.options.addresses.front());
    QCOMPARE(QString::fromStdString(result.options.promFile), promFile);
}

void TestCliOptions::helpNamesEveryOption()
{
    // A script writer learns the options from --help: each one must be there.
    const QString usage = QString::fromStdString(cliUsage());
    // The second argument of QVERIFY2 is the option itself, so a failure names the one that is
    // absent from the help.
    for (const char *option : {"--port", "--baud", "--timeout", "--retries", "--address", "--count",
                               "--interval", "--format", "--from", "--to", "--quiet", "--min-success", "--prom-file",
                               "--help", "--version"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    for (const char *command : {"read", "address", "set-address", "info", "scan", "check"})
        QVERIFY2(usage.contains(QLatin1String(command)), command);
    // Help is honoured after a command, and --version works with no command at all, without the
    // "no command given" error.
    QCOMPARE(int(parse({"scan", "--help"}).outcome), int(CliParse::Outcome::Help));
    QCOMPARE(int(parse({"--version"}).outcome), int(CliParse::Outcome::Version));
}

// Each row states all three settings, so it also shows that an option leaves the other two at
// their defaults: not quiet, 100 percent, one rate.
void TestCliOptions::flagsAndShares_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<double>("minSuccess");
    QTest::addColumn<bool>("everyBaudRate");
    QTest::newRow("read") << QStringList{"read"} << false << 100.0 << false;
    QTest::newRow("read quiet") << QStringList{"read", "--quiet", "--count", "0"} << true << 100.0 << false;
    QTest::newRow("check 99.5") << QStringList{"check", "--min-success", "99.5"} << false << 99.5 << false;
    // Zero is a real limit and must not be taken for "not given", which would bring back 100.
    QTest::newRow("check 0") << QStringList{"check", "--min-success=0"} << false << 0.0 << false;
    QTest::newRow("scan every rate") << QStringList{"--baud", "all", "scan"} << false << 100.0 << true;
    // A plain rate after "all" must clear the flag again as well as set the rate.
    QTest::newRow("scan, last rate counts") << QStringList{"--baud", "all", "scan", "--baud", "4800"} << false << 100.0 << false;
}

void TestCliOptions::flagsAndShares()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, quiet);
    QFETCH(double, minSuccess);
    QFETCH(bool, everyBaudRate);
    const CliParse result = parse(arguments);
    QCOMPARE(QString::fromStdString(result.error), QString());
    QCOMPARE(result.options.quiet, quiet);
    // Qt compares doubles with a small relative tolerance. At 0 that tolerance is nothing, so the
    // "check 0" row needs an exact zero.
    QCOMPARE(result.options.minSuccess, minSuccess);
    QCOMPARE(result.options.everyBaudRate, everyBaudRate);
}

void TestCliOptions::helpSaysWhatEachExitStatusMeans_data()
{
    // What the manual page says under each status.
    QTest::addColumn<int>("status");
    // The words are a fragment of the clause for that status, not the whole of it. Status 1 and
    // status 4 each cover several cases, so they have several rows.
    QTest::addColumn<QString>("words");
    QTest::newRow("silent") << 1 << "no valid reply after the retries";
    QTest::newRow("exception") << 1 << "an exception reply";
    QTest::newRow("scan") << 1 << "a scan that found nothing";
    QTest::newRow("usage") << 2 << "usage error";
    QTest::newRow("check") << 1 << "a check with fewer readings accepted than asked";
    QTest::newRow("port") << 3 << "the port cannot be opened or went away";
    QTest::newRow("output") << 4 << "standard output cannot be written";
    QTest::newRow("commission failed") << 1 << "a commission run with a board that failed";
    QTest::newRow("report") << 4 << "a commission report";
}

void TestCliOptions::helpSaysWhatEachExitStatusMeans()
{
    QFETCH(int, status);
    QFETCH(QString, words);
    QString usage = QString::fromStdString(cliUsage());
    // Everything before the heading is cut off, so numbers elsewhere in the help cannot match.
    // simplified() turns line breaks and runs of spaces into one space, so a phrase wrapped over
    // two lines is still found.
    usage = usage.mid(usage.indexOf("Exit status:")).simplified();
    // "...; 1 what, what; 2 what; ..."
    const QRegularExpression clause(QStringLiteral("[:;] %1 ([^;]*)").arg(status));
    // For status 1 the pattern is "[:;] 1 ([^;]*)". The number counts only right after a colon or
    // semicolon, and the capture runs up to the next semicolon, so a clause in the help must not
    // contain a semicolon of its own.
    const QRegularExpressionMatch match = clause.match(usage);
    QVERIFY2(match.hasMatch(), qPrintable(usage));
    // The phrase must stand in the clause of its own status; the same words under another number
    // don't count. On failure the clause found is printed.
    QVERIFY2(match.captured(1).contains(words), qPrintable(match.captured(1)));
}

// This main() creates no application object, which is enough because the tests only call functions
// on strings. The .moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_APPLESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
