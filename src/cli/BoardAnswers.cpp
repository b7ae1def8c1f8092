#include "cli/BoardAnswers.h"

#include "core/HexText.h"

#include <algorithm>
#include <span>

namespace envpanel {

namespace {

// Of a failed reply, this much is shown as hex.
constexpr std::size_t shownBytes = 32;

} // namespace

std::string addressText(int address)
{
    return "address " + std::to_string(address);
}

std::string shownHex(const std::vector<std::uint8_t> &bytes)
{
    std::string text = requestHexText(std::span(bytes).first(std::min(bytes.size(), shownBytes)));
    if (!text.empty())
        text.pop_back();
    if (bytes.size() > shownBytes)
        text += " ...";
    return text;
}

Request presenceRead(int station)
{
    const RequestHead head = measurementHead(std::uint8_t(station), function::readRegisters, 0, 1);
    return makeRequest(station == addressReadStation ? RequestKind::AddressRead : RequestKind::Measurement, head);
}

std::string answeringAddress(const Exchange &exchange, bool modbusTcp)
{
    // The station it answered from. A Modbus TCP gateway answers under the
    // unit id asked, 250, so there the register, which holds the same
    // address, says it.
    if (modbusTcp && exchange.replyFrame.size() >= addressReadReplyLength)
        return std::to_string(std::uint8_t(exchange.replyFrame[4]));
    return exchange.reply.address.value_or(std::string());
}

bool answersAt(int station, const Exchange &exchange, bool modbusTcp)
{
    if (exchange.outcome != Outcome::Accepted)
        return false;
    // Every board answers the read at 250 from its own address.
    return station != addressReadStation || answeringAddress(exchange, modbusTcp) == std::to_string(station);
}

bool quiet(const Exchange &exchange)
{
    return exchange.outcome == Outcome::Silent && exchange.replyFrame.empty();
}

} // namespace envpanel
