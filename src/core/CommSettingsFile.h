#pragma once

#include <istream>
#include <string>

// comm.set: numbers separated by commas or line breaks, blanks around them
// allowed. The program needs at least eight; the first, taken to the nearest
// whole number, must fit a signed 16-bit integer and the second a signed 32-bit
// one, so 1.5 and 1e3 will do for the first. No value read is used.
namespace envpanel::CommSettingsFile {

struct Result {
    bool ok = false;
    // What is wrong when !ok, in the operator's Chinese (UTF-8), naming the file.
    std::string error;
};

// Reads as a stream and stops after the eighth number, so a huge file costs
// nothing. name is the file as the error names it.
Result check(std::istream &in, const std::string &name = "comm.set");
// The error names the file by path, as given.
Result checkFile(const std::string &path);

} // namespace envpanel::CommSettingsFile
