#pragma once

#include <string>
#include <vector>

namespace envpanel {

enum class CliCommand { Read, Address, SetAddress, Info, Scan, Check, Commission, Serve };
enum class OutputFormat { Text, Csv, Json, Influx };

// What the command line asks for, with every default filled in.
struct CliOptions {
    int comPort = 1;        // COM n, 1 to 25, unless devicePath or gateway is set
    std::string devicePath; // --port given as a device
    std::string gateway;    // --port given as tcp://HOST:PORT or modbus-tcp://HOST[:PORT]
    bool modbusTcp = false; // the gateway speaks Modbus TCP, not the line's frames
    int baud = 9600;
    bool everyBaudRate = false; // scan --baud all
    int timeoutMs = 200; // on top of the time the request and its reply need on the wire
    int retries = 2;
    CliCommand command = CliCommand::Read;

    int address = 1;       // read, info
    std::vector<int> addresses{1}; // read: the boards read in turn, address the first
    std::string promFile;  // read: the Prometheus text after every round
    int count = 1;         // read (check: 100); 0 reads until interrupted
    int intervalMs = 1000; // read (check: 0): from the start of one reading to the next
    OutputFormat format = OutputFormat::Text;
    bool quiet = false;       // read: no summary of the line on stderr
    double minSuccess = 100;  // check: the share of readings accepted that passes, in %

    int presentAddress = 0; // set-address --from
    int newAddress = 0;     // set-address --to
    int scanFrom = 1;
    int scanTo = 250;

    int firstAddress = 0;   // commission --first
    int lastAddress = 250;  // commission --last
    std::vector<int> skip;  // commission --skip
    std::string report;     // commission --report

    std::string listenAddress = "127.0.0.1"; // serve --listen
    int listenPort = 502;
    bool allowWrite = false; // serve --allow-write
};

struct CliParse {
    enum class Outcome { Run, Help, Version, UsageError };
    Outcome outcome = Outcome::Run;
    CliOptions options;
    // One line without the program name, e.g. "--address: 300 is not in 1..250".
    std::string error;
};

// argv without the program name. Options of the port may stand before or after
// the command; a command's own options come after it.
CliParse parseCliArguments(const std::vector<std::string> &arguments);

// The port as the user named it, for the site's labels and tags: "COM1", the
// device path or the gateway's address.
std::string portLabel(const CliOptions &options);

// The --help text.
std::string cliUsage();

} // namespace envpanel
