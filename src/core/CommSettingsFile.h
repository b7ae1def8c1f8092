#pragma once

#include <istream>
#include <string>

// comm.set: numbers separated by commas or line breaks, blanks around them
// allowed. The program needs at least eight; the first must fit a signed 16-bit
// integer and the second a signed 32-bit one. No value read is used.
namespace envpanel::CommSettingsFile {

struct Result {
    bool ok = false;
    std::string error; // what is wrong, in words, when !ok (English, for stderr and the box)
};

// Reads as a stream and stops after the eighth number, so a huge file costs nothing.
Result check(std::istream &in);
Result checkFile(const std::string &path);

} // namespace envpanel::CommSettingsFile
