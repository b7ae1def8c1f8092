#pragma once

namespace envpanel {

// How one request ended. Late is no ending of its own: it is counted when a
// reply comes for a request that had already ended silent.
enum class Outcome {
    Accepted,              // the reply asked for
    Silent,                // nothing came within the reply window (or time-out)
    Checksum,              // a frame of the reply's length whose checksum fails
    WrongStation,          // a valid frame from another station
    WrongFunctionOrLength, // a valid frame from the station asked, of another function or length
    Exception,             // the board refused: station, function | 0x80, code
    PortLost,              // the device or connection went away, or the write failed
};
inline constexpr int outcomeKinds = 7;

} // namespace envpanel
