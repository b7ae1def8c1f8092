#include "commission/CommissionReport.h"

#include "board/BoardTable.h"
#include "board/ReadingCsv.h"

#include <chrono>
#include <cstdio>

namespace envpanel {

namespace {

// A field with a comma, a quote or a line break is quoted, its quotes doubled.
std::string csvField(const std::string &text)
{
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

} // namespace

std::string CommissionReport::header()
{
    std::string text = "time,port,old_address,new_address,device_info";
    for (const Quantity &quantity : BoardTable::standard().quantities())
        text += ',' + quantity.column;
    return text + ",tries,response_ms,result";
}

std::string CommissionReport::row(std::int64_t msSinceEpoch, const CommissionSequence::Record &record) const
{
    std::string text = localTimeText(msSinceEpoch);
    text += ',' + csvField(m_port);
    text += ',' + std::to_string(record.oldAddress);
    text += ',' + std::to_string(record.newAddress);
    text += ',' + csvField(record.deviceInfo);
    const BoardTable &table = BoardTable::standard();
    for (std::size_t i = 0; i < table.size(); ++i) {
        text += ',';
        if (i < record.registers.size() && record.registers[i])
            text += envpanel::text(table[i], *record.registers[i]);
    }
    text += ',' + std::to_string(record.tries);
    text += ',';
    if (record.responseMs > 0) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", record.responseMs);
        text += ms;
    }
    text += ',';
    if (record.ok)
        text += "ok";
    else
        text += csvField(std::string(CommissionSequence::stepOf(record.failure)) + ": "
                         + CommissionSequence::reasonText(record));
    return text;
}

bool CommissionReport::write(const CommissionSequence::Record &record)
{
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return m_file.writeRow(row(now, record));
}

} // namespace envpanel
