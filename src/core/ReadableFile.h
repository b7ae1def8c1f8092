#pragma once

#include <memory>
#include <streambuf>
#include <string>

namespace envpanel {

// A file opened for reading only when it is a regular one: opened without
// waiting, so that a pipe cannot hold the caller until someone writes into it.
// The path is UTF-8.
struct ReadableFile {
    enum class Kind { Regular, Missing, Denied, Folder, Pipe, NotRegular, Failed };
    Kind kind = Kind::Failed;
    // The system's error number when kind is Failed.
    int error = 0;
    // The file's bytes when kind is Regular; closes the file when destroyed.
    std::unique_ptr<std::streambuf> bytes;
};

ReadableFile openReadableFile(const std::string &path);

} // namespace envpanel
