#pragma once

#include "commission/CommissionSequence.h"
#include "core/SyncedCsvFile.h"

#include <cstdint>
#include <set>
#include <string>

namespace envpanel {

// The production line's record: one CSV row a board, appended and on the disk
// before the next board is looked for. Columns: the time (as in the log), the
// port, the old and the new address, the device information, a column a
// quantity of the board's table, the requests it took, the response time of
// its measurement read in ms, and "ok" or the step that failed and why
// ("confirm: no answer to the address read after the change to 12").
//
// It is the line's memory: before an address change goes out, a row with the
// board's old and new address and "sent" is on the disk; a board found already
// at the address it would get has a row with that address twice and "found"
// on the disk before it is confirmed. The board's own row follows once it is
// confirmed or failed. A run started on an existing report never gives an
// address that it holds.
class CommissionReport
{
public:
    explicit CommissionReport(std::string port) : m_port(std::move(port)) {}

    static std::string header();
    std::string row(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const;
    // The row written before the change to record.newAddress goes out.
    std::string sentRow(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const;
    static constexpr const char *sentResult = "sent";
    // The row written when a board sits at record.newAddress already.
    std::string foundRow(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const;
    static constexpr const char *foundResult = "found";

    // Opens the file for appending, and takes the addresses its rows hold.
    bool open(const std::string &path);
    // The board's row stamped now.
    bool write(const CommissionSequence::Record &record);
    // The "sent" row stamped now, on the disk when it returns true.
    bool writeSent(const CommissionSequence::Record &record);
    // The "found" row stamped now, on the disk when it returns true.
    bool writeFound(const CommissionSequence::Record &record);
    // The addresses the report's rows hold: given ("ok"), or changed to or
    // found in use and not known to have stayed free ("sent" or "found" with
    // no row after it that frees it, a failure after the change).
    const std::set<int> &heldAddresses() const { return m_held; }
    // The same from a report's text, header first.
    static std::set<int> heldAddresses(const std::string &text);
    // Whether the next row would still reach the file (checked before a board
    // is touched).
    bool check() { return m_file.check(); }
    const std::string &path() const { return m_file.path(); }
    // Why the last open or write failed: a system error number, or
    // SyncedCsvFile::replacedError.
    int error() const { return m_file.error(); }

private:
    // The row of the addresses and the requests so far only.
    std::string addressRow(std::int64_t msSinceEpoch, const CommissionSequence::Record &record,
                           const std::string &result) const;
    std::string rowWith(std::int64_t msSinceEpoch, const CommissionSequence::Record &record,
                        const std::string &result) const;

    std::string m_port;
    SyncedCsvFile m_file;
    std::set<int> m_held;
};

} // namespace envpanel
