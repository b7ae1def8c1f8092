#include "diagnostics/LineRecordText.h"

namespace envpanel {

std::string refusalReason(Outcome why, const std::vector<std::uint8_t> &reply)
{
    std::string reason = outcomeText(why).label;
    // An exception reply is station, function | 0x80, code, checksum.
    if (why == Outcome::Exception && reply.size() >= 3)
        reason += "（代码 " + std::to_string(reply[2]) + "）";
    return reason;
}

} // namespace envpanel
