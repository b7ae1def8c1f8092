#pragma once

#include "link/LineRecord.h"

#include <array>
#include <string>

namespace envpanel {

// What the diagnostics window calls each ending of a request, and the key the
// CSV export gives it, in the order the window lists them.
struct OutcomeText {
    Outcome outcome;
    const char *label; // UTF-8, as the window shows it
    const char *key;   // the CSV's
};

inline constexpr std::array<OutcomeText, outcomeKinds> outcomeTexts{{
    {Outcome::Accepted, "成功", "accepted"},
    {Outcome::Silent, "无应答", "silent"},
    {Outcome::Checksum, "校验错误", "checksum"},
    {Outcome::WrongStation, "站号错误", "wrong_station"},
    {Outcome::WrongFunctionOrLength, "功能码或长度错误", "wrong_function_or_length"},
    {Outcome::Exception, "异常应答", "exception"},
    {Outcome::PortLost, "端口丢失", "port_lost"},
}};

inline constexpr const char *lateLabel = "迟到应答";
inline constexpr const char *strayLabel = "多余字节";

const OutcomeText &outcomeText(Outcome outcome);

// Why a reply was refused, as the window says it: "校验错误", or
// "异常应答（代码 2）" with the code the reply carries.
std::string refusalReason(Outcome why, const std::vector<std::uint8_t> &reply);

} // namespace envpanel
