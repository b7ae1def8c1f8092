#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace envpanel {

// A CSV file that rows are appended to one by one, each on the disk before
// writeRow() returns: a crash or a pulled plug loses at most the row being
// written. An existing file is appended to under its one header (a last row
// cut short is ended first); "-" is standard output. A pipe that nobody reads
// is refused at once rather than waited on. The first failure closes the file;
// error() then says why: a system error number, or replacedError when the file
// was removed or replaced under it.
class SyncedCsvFile
{
public:
    static constexpr int replacedError = -1;

    SyncedCsvFile() = default;
    ~SyncedCsvFile();
    SyncedCsvFile(const SyncedCsvFile &) = delete;
    SyncedCsvFile &operator=(const SyncedCsvFile &) = delete;

    bool open(const std::string &path, std::string_view header);
    // The row without its newline.
    bool writeRow(std::string_view row);
    void close();
    // Whether rows would still reach the file opened: it has not been removed
    // or replaced. Closes it, with replacedError, when they would not.
    bool check();

    bool isOpen() const { return m_fd >= 0; }
    const std::string &path() const { return m_path; }
    bool isStandardOutput() const { return m_path == "-"; }
    int error() const { return m_error; }

private:
    bool writeText(std::string_view text);
    bool fail(int error);

    // The system's part, in SyncedCsvFile_*.cpp; each false or -1 has failed.
    bool openStandardOutput();
    // Opens m_path to append; a regular file's size in size.
    bool openFile(unsigned long long *size);
    // The file's last byte, a newline when it cannot be read.
    char lastByte(unsigned long long size) const;
    // Writes what it can of text at once: how much.
    long long writeSome(std::string_view text);
    bool syncToDisk();
    // Whether m_path still names the file opened.
    bool isSameFile() const;

    // A descriptor, or on Windows a handle; -1 when closed.
    std::intptr_t m_fd = -1;
    std::string m_path;
    int m_error = 0;
    bool m_regular = false;
    unsigned long long m_device = 0, m_inode = 0;
};

} // namespace envpanel
