#pragma once

#include "commission/CommissionSequence.h"
#include "core/SyncedCsvFile.h"

#include <cstdint>
#include <string>

namespace envpanel {

// The production line's record: one CSV row a board, appended and on the disk
// before the next board is looked for. Columns: the time (as in the log), the
// port, the old and the new address, the device information, a column a
// quantity of the board's table, the requests it took, the response time of
// its measurement read in ms, and "ok" or the step that failed and why
// ("confirm: no answer to the address read after the change to 12").
class CommissionReport
{
public:
    explicit CommissionReport(std::string port) : m_port(std::move(port)) {}

    static std::string header();
    std::string row(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const;

    bool open(const std::string &path) { return m_file.open(path, header()); }
    // Writes the board's row stamped now.
    bool write(const CommissionSequence::Record &record);
    // Whether the next row would still reach the file (checked before a board
    // is touched).
    bool check() { return m_file.check(); }
    const std::string &path() const { return m_file.path(); }
    // Why the last open or write failed: a system error number, or
    // SyncedCsvFile::replacedError.
    int error() const { return m_file.error(); }

private:
    std::string m_port;
    SyncedCsvFile m_file;
};

} // namespace envpanel
