#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace envpanel {

// What the command line asks of the simulated board.
struct SimOptions
{
    int address = 1;
    std::string linkPath;
    std::optional<std::uint32_t> seed;
    std::optional<std::array<std::uint16_t, 4>> fixedValues;
    bool lineModel = false;
    int fifo = 16; // bytes a chunk under the line model; 1 delivers byte by byte
    bool changing = false; // every read changes each of registers 0..3
    int baud = 0; // 0: the rate the master set on the port
    bool verbose = false;

    // Faults, applied to every reply or to every faultEvery-th one.
    int faultEvery = 0;
    int delayMs = 0;
    bool silent = false;
    bool badCrc = false;
    int truncate = -1; // -1: whole reply
    int exceptionCode = -1; // -1: none
    int noiseBytes = 0;
    bool wrongAddress = false;
    bool keepAddress = false; // the address change is neither answered nor taken
    bool standardEcho = false; // the address change answered with the echo of the write
    long floodBytes = 0;
    int exitAfter = 0; // 0: run until a signal

    // A production line: this many boards at the address above, plugged in one
    // after another; each is taken off once it has answered the device
    // information at its new address, and the next comes plugDelayMs later.
    int lineBoards = 0; // 0: one board that stays
    int plugDelayMs = 2000;

    bool showHelp = false;
};

// Parses argv; on failure returns nothing and sets error.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string> &arguments,
                                          std::string &error);
std::string simUsage(const std::string &program);

} // namespace envpanel
