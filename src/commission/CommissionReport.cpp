/*
 * Turns commissioning records into CSV rows, appends them to the report, and reads an earlier
 * report back to learn which addresses are taken. Finished, "sent" and "found" rows are all built
 * by rowWith, so they share the column layout that header() names and heldAddresses checks. open()
 * comes first, as it collects the held addresses before the file is opened for appending. The last
 * cell of a row decides on the next run whether its address is free, so the result texts are data
 * as well as messages.
 */
#include "commission/CommissionReport.h"

#include "board/BoardTable.h"
#include "board/ReadingCsv.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace envpanel {

namespace {

// A field with a comma, a quote or a line break is quoted, its quotes doubled.
std::string csvField(const std::string &text)
{
    // The text a,"b" becomes "a,""b""", which csvFields turns back into the same text.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// A row's fields, quoted ones unquoted.
std::vector<std::string> csvFields(const std::string &line)
{
    // Starting with one empty field makes an empty line one cell, and a trailing comma gives an
    // empty last cell.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            // A carriage return outside quotes is dropped, so a row ending in CRLF still has
            // exactly "ok" in its last cell.
            fields.back() += c;
        }
    }
    return fields;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::string CommissionReport::header()
{
    // The names must keep the order in which rowWith appends its cells; heldAddresses takes the
    // new address from cell 3, counted from 0.
    std::string text = "time,port,old_address,new_address,device_info";
    for (const Quantity &quantity : BoardTable::standard().quantities())
        text += ',' + quantity.column;
    return text + ",tries,response_ms,result";
}

std::string CommissionReport::row(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const
{
    if (record.ok)
        return rowWith(msSinceEpoch, record, "ok");
    return rowWith(msSinceEpoch, record,
                   std::string(CommissionSequence::stepOf(record.failure)) + ": "
                       + CommissionSequence::reasonText(record));
}

std::string CommissionReport::sentRow(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const
{
    return addressRow(msSinceEpoch, record, sentResult);
}

std::string CommissionReport::foundRow(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const
{
    return addressRow(msSinceEpoch, record, foundResult);
}

std::string CommissionReport::addressRow(std::int64_t msSinceEpoch, const CommissionSequence::Record &record,
                                         const std::string &result) const
{
    // The fresh record leaves device information, registers and response time unset, so their
    // cells stay empty but keep their commas.
    CommissionSequence::Record addresses;
    addresses.oldAddress = record.oldAddress;
    addresses.newAddress = record.newAddress;
    // When Commissioner writes either row, the address read and one measurement read have been
    // counted, so this is 2.
    addresses.tries = record.tries;
    return rowWith(msSinceEpoch, addresses, result);
}

std::string CommissionReport::rowWith(std::int64_t msSinceEpoch, const CommissionSequence::Record &record,
                                      const std::string &result) const
{
    std::string text = localTimeText(msSinceEpoch);
    text += ',' + csvField(m_port);
    text += ',' + std::to_string(record.oldAddress);
    text += ',' + std::to_string(record.newAddress);
    text += ',' + csvField(record.deviceInfo);
    const BoardTable &table = BoardTable::standard();
    // Runs over the table and not over the registers held, so a board that failed before its
    // values were read still gets a full row.
    for (std::size_t i = 0; i < table.size(); ++i) {
        text += ',';
        if (i < record.registers.size() && record.registers[i])
            text += envpanel::text(table[i], *record.registers[i]);
    }
    text += ',' + std::to_string(record.tries);
    text += ',';
    // Zero means that no time was measured and leaves the cell empty; 12.34 is written as 12.3.
    if (record.responseMs > 0) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", record.responseMs);
        text += ms;
    }
    return text + ',' + csvField(result);
}

bool CommissionReport::open(const std::string &path)
{
    // Addresses from a report opened before must not linger, even when the new file does not exist
    // yet.
    m_held.clear();
    if (path != "-") {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            m_held = heldAddresses(text.str());
        }
    }
    return m_file.open(path, header());
}

std::set<int> CommissionReport::heldAddresses(const std::string &text)
{
    const std::size_t columns = csvFields(header()).size();
    std::set<int> given;
    // The latest result for each address: "sent" for 12 followed by a refusal leaves 12 free,
    // "sent" alone holds it.
    std::map<int, std::string> last;
    // start stays on the line break before the next row, so this first search skips the header.
    std::size_t start = text.find('\n');
    while (start != std::string::npos && start + 1 < text.size()) {
        const std::size_t end = text.find('\n', start + 1);
        // A row cut short by a crash was never finished: it is no row.
        if (end == std::string::npos)
            break;
        const std::vector<std::string> cells = csvFields(text.substr(start + 1, end - start - 1));
        start = end;
        if (cells.size() != columns)
            continue;
        const std::string &address = cells[3];
        // Digits only, and at most three, so std::stoi below can neither throw nor overflow.
        if (address.empty() || address.find_first_not_of("0123456789") != std::string::npos || address.size() > 3)
            continue;
        const int a = std::stoi(address);
        // An address once given stays held, whatever a later row for it says.
        if (cells.back() == "ok")
            given.insert(a);
        last[a] = cells.back();
    }
    // The step "address" belongs to refusals alone, while "confirm" is shared by three failures
    // and needs the start of its reason too.
    const std::string refused = std::string(CommissionSequence::stepOf(CommissionSequence::Failure::RefusedChange)) + ": ";
    const std::string elsewhere = std::string(CommissionSequence::stepOf(CommissionSequence::Failure::StillElsewhere))
        + ": " + CommissionSequence::stillElsewhereText;
    for (const auto &[a, result] : last) {
        // Only a board that refused the change, or still answers elsewhere
        // after it, is known to have left the address free; a "sent" or
        // "found" row with nothing after it holds the address.
        if (result.rfind(refused, 0) != 0 && result.rfind(elsewhere, 0) != 0)
            given.insert(a);
    }
    return given;
}

bool CommissionReport::write(const CommissionSequence::Record &record)
{
    return m_file.writeRow(row(nowMs(), record));
}

// Commissioner sends the address change only when this returns true.
bool CommissionReport::writeSent(const CommissionSequence::Record &record)
{
    return m_file.writeRow(sentRow(nowMs(), record));
}

bool CommissionReport::writeFound(const CommissionSequence::Record &record)
{
    return m_file.writeRow(foundRow(nowMs(), record));
}

} // namespace envpanel
