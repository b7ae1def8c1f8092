/*
 * Turns the simulator's command line into a SimOptions value and supplies the matching help text.
 * The parser walks the arguments once from left to right; small helpers fetch an option's value,
 * check its range and word the error, and the first failure ends the parse. Number parsing sits in
 * one strict function shared by the decimal options and the hexadecimal register list. Conflicts
 * between options are checked only after the walk, when all of them are known.
 */
#include "board-sim/SimOptions.h"

#include <charconv>
#include <sstream>

namespace envpanel {

namespace {

// The bounds are inclusive. On failure value may already hold the rejected number, so callers use
// it only after true.
bool parseNumber(const std::string &text, long minimum, long maximum, long &value, int base = 10)
{
    const char *first = text.data();
    const char *last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, base);
    // std::from_chars stops at the first character it can't use and still reports success, so
    // "12x" gives 12 with end short of last; comparing the two rejects it. It also takes no
    // leading space, plus sign or 0x prefix.
    return ec == std::errc() && end == last && !text.empty() && value >= minimum
            && value <= maximum;
}

// Accepts exactly four comma-separated hex words. A failure part way leaves the earlier entries of
// values filled in, so the array counts only when the result is true.
bool parseFixed(const std::string &text, std::array<std::uint16_t, 4> &values)
{
    std::size_t position = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t comma = text.find(',', position);
        const bool last = i + 1 == values.size();
        // A comma must follow each of the first three items and none may follow the fourth:
        // "1,2,3" fails at the third item, "1,2,3,4,5" at the fourth.
        if (last != (comma == std::string::npos))
            return false;
        const std::string item = text.substr(position, last ? std::string::npos : comma - position);
        long value = 0;
        // The length limit also turns away padded input such as 00929, which the range check alone
        // would let through. An empty item fails in parseNumber.
        if (item.size() > 4 || !parseNumber(item, 0, 0xFFFF, value, 16))
            return false;
        values[i] = static_cast<std::uint16_t>(value);
        // After the fourth item comma is npos and this sum wraps to 0, which does no harm because
        // the loop ends there.
        position = comma + 1;
    }
    return true;
}

} // namespace

// Expects the arguments without the program name, which would be refused as an unknown option.
// When a valued option is repeated the last one wins. error is written only when the result is
// empty.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string> &arguments,
                                          std::string &error)
{
    SimOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        // Advances the loop's own index, so the value isn't read again as an option. Whatever
        // comes next is taken, even if it starts with dashes: "--link --seed" makes --seed the
        // path. option stays bound to the earlier argument, so messages still name the right one.
        auto needValue = [&](std::string &value) {
            if (i + 1 >= arguments.size()) {
                error = option + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        // Both ways to fail set error, so the branches below only have to return.
        auto number = [&](long minimum, long maximum, long &value) {
            std::string text;
            if (!needValue(text))
                return false;
            if (!parseNumber(text, minimum, maximum, value)) {
                error = option + ": '" + text + "' is not a number from "
                        + std::to_string(minimum) + " to " + std::to_string(maximum);
                return false;
            }
            return true;
        };
        long value = 0;
        if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a bad option later on the line still produces an
            // error instead of the help.
            options.showHelp = true;
        } else if (option == "--address") {
            // The same range BoardModel accepts for an address write; a board at 0 would stay
            // silent, as station 0 is never answered there.
            if (!number(1, 250, value))
                return std::nullopt;
            options.address = int(value);
        } else if (option == "--link") {
            if (!needValue(options.linkPath))
                return std::nullopt;
            // An argument can be present and still empty, which needValue lets through.
            if (options.linkPath.empty()) {
                error = "--link needs a path";
                return std::nullopt;
            }
        } else if (option == "--seed") {
            if (!number(0, 0xFFFFFFFFL, value))
                return std::nullopt;
            options.seed = static_cast<std::uint32_t>(value);
        } else if (option == "--fixed") {
            std::string text;
            if (!needValue(text))
                return std::nullopt;
            std::array<std::uint16_t, 4> values{};
            // The example in the message reads as 2345, 4567, 100 and 450: 23.45 degrees, 45.67 %
            // humidity, 100 lux and 450 ppm.
            if (!parseFixed(text, values)) {
                error = "--fixed wants four hex values, e.g. 0929,11D7,0064,01C2";
                return std::nullopt;
            }
            options.fixedValues = values;
        } else if (option == "--line-model") {
            options.lineModel = true;
        } else if (option == "--fifo") {
            if (!number(1, 4096, value))
                return std::nullopt;
            options.fifo = int(value);
        } else if (option == "--changing") {
            options.changing = true;
        } else if (option == "--baud") {
            if (!number(50, 4000000, value))
                return std::nullopt;
            options.baud = int(value);
        } else if (option == "--verbose") {
            options.verbose = true;
        } else if (option == "--fault-every") {
            if (!number(1, 1000000, value))
                return std::nullopt;
            options.faultEvery = int(value);
        } else if (option == "--delay") {
            if (!number(0, 600000, value))
                return std::nullopt;
            options.delayMs = int(value);
        } else if (option == "--silent") {
            options.silent = true;
        } else if (option == "--bad-crc") {
            options.badCrc = true;
        } else if (option == "--truncate") {
            if (!number(0, 255, value))
                return std::nullopt;
            options.truncate = int(value);
        } else if (option == "--exception") {
            // One byte is all an exception reply has for its code.
            if (!number(0, 255, value))
                return std::nullopt;
            options.exceptionCode = int(value);
        } else if (option == "--noise") {
            if (!number(0, 65536, value))
                return std::nullopt;
            options.noiseBytes = int(value);
        } else if (option == "--wrong-address") {
            options.wrongAddress = true;
        } else if (option == "--keep-address") {
            options.keepAddress = true;
        } else if (option == "--standard-echo") {
            options.standardEcho = true;
        } else if (option == "--flood") {
            if (!number(0, 64L * 1024 * 1024, value))
                return std::nullopt;
            options.floodBytes = value;
        } else if (option == "--exit-after") {
            if (!number(1, 1000000000L, value))
                return std::nullopt;
            options.exitAfter = int(value);
        } else if (option == "--production-line") {
            if (!number(1, 250, value))
                return std::nullopt;
            options.lineBoards = int(value);
        } else if (option == "--plug-delay") {
            if (!number(0, 600000, value))
                return std::nullopt;
            options.plugDelayMs = int(value);
        } else {
            error = "unknown option " + option + " (try --help)";
            return std::nullopt;
        }
    }
    // Checked after the loop so that the order of the two options doesn't matter.
    // BoardModel::drift returns early for pinned values, so without this check --changing would be
    // silently ignored.
    if (options.changing && options.fixedValues) {
        error = "--changing and --fixed exclude each other";
        return std::nullopt;
    }
    return options;
}

// Written by hand, not derived from the parser: a new option or a changed range has to be entered
// both here and in the branches above. The text is returned, leaving the choice of stream to the
// caller.
std::string simUsage(const std::string &program)
{
    std::ostringstream out;
    out << "Usage: " << program << " [options]\n"
        << "A simulated sensor board: a Modbus RTU slave on a new pseudo-terminal.\n"
        << "The first line on stdout is the device to open; nothing else goes there.\n"
        << "\n"
        << "  --address N        bus address, 1 to 250 (default 1)\n"
        << "  --link PATH        also make PATH a symlink to the device; removed on exit\n"
        << "  --seed N           fix the random sequence of the drifting values and the noise\n"
        << "  --fixed T,H,L,C    pin registers 0..3 to these hex values, e.g. 0929,11D7,0064,01C2\n"
        << "  --changing         step each of registers 0..3 on every read, so no reply repeats\n"
        << "                     an earlier one (values sweep their range and start again)\n"
        << "  --line-model       take the time bytes need on the wire at the port's baud rate\n"
        << "  --fifo N           under --line-model, deliver replies in chunks of up to N bytes,\n"
        << "                     each once its last byte has crossed the line (default 16, a\n"
        << "                     UART's receive FIFO; 1 delivers byte by byte)\n"
        << "  --baud N           model this rate instead of the one the master set\n"
        << "  --verbose          one line per request on stderr\n"
        << "  --fault-every K    apply the faults below to every K-th reply only\n"
        << "  --delay MS         send replies MS milliseconds late\n"
        << "  --silent           send no replies\n"
        << "  --bad-crc          flip the checksum of replies\n"
        << "  --truncate N       send only the first N bytes of replies\n"
        << "  --exception CODE   answer with an exception reply carrying CODE instead\n"
        << "  --noise N          send N random bytes before each reply\n"
        << "  --wrong-address    answer as the next address up\n"
        << "  --keep-address     neither answer nor take a change of address\n"
        << "  --standard-echo    answer a change of address with the echo of the write\n"
        << "  --flood BYTES      after the first request, send BYTES of random noise\n"
        << "  --exit-after N     exit, closing the device, after answering N requests\n"
        << "  --production-line N\n"
        << "                     N boards at --address, plugged in one after another: each is\n"
        << "                     taken off once it has answered the device information at\n"
        << "                     its new address, and the next comes --plug-delay later\n"
        << "  --plug-delay MS    the time between two boards of --production-line (default 2000)\n"
        << "  --help             show this text\n";
    return out.str();
}

} // namespace envpanel
