#include "core/SyncedCsvFile.h"

namespace envpanel {

// The system calls behind opening, writing and the replaced-file check are
// in the SyncedCsvFile_*.cpp beside this one.

SyncedCsvFile::~SyncedCsvFile()
{
    close();
}

bool SyncedCsvFile::open(const std::string &path, std::string_view header)
{
    close();
    m_path = path;
    m_error = 0;
    m_regular = false;
    if (isStandardOutput()) {
        if (!openStandardOutput())
            return false;
        return writeRow(header);
    }
    unsigned long long size = 0;
    if (!openFile(&size))
        return false;
    if (!m_regular || size == 0)
        return writeRow(header);
    // A row cut short by a crash would run into the next one.
    if (lastByte(size) != '\n' && !writeText("\n"))
        return false;
    return true;
}

bool SyncedCsvFile::writeRow(std::string_view row)
{
    if (!isOpen())
        return false;
    std::string text(row);
    text += '\n';
    return writeText(text);
}

bool SyncedCsvFile::writeText(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const long long n = writeSome(text.substr(done));
        if (n < 0)
            return false;
        done += std::size_t(n);
    }
    // On the disk, not only in the system's cache.
    if (m_regular && !syncToDisk())
        return false;
    return check();
}

bool SyncedCsvFile::check()
{
    if (!isOpen())
        return false;
    if (!m_regular)
        return true;
    // Writing to a file that was removed or replaced reaches nobody.
    if (!isSameFile())
        return fail(replacedError);
    return true;
}

bool SyncedCsvFile::fail(int error)
{
    m_error = error;
    close();
    return false;
}

} // namespace envpanel
