#include "core/SyncedCsvFile.h"

namespace envpanel {

// Opening, writing and the replaced-file check are the system's: the
// SyncedCsvFile_*.cpp beside this one.

SyncedCsvFile::~SyncedCsvFile()
{
    close();
}

bool SyncedCsvFile::writeRow(std::string_view row)
{
    if (!isOpen())
        return false;
    std::string text(row);
    text += '\n';
    return writeText(text);
}

bool SyncedCsvFile::fail(int error)
{
    m_error = error;
    close();
    return false;
}

} // namespace envpanel
