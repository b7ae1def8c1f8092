#pragma once

#include "board/Outcome.h"

#include <array>

namespace envpanel {

// What each ending of a request is called: in the diagnostics window, as the
// key of the CSV export and the CLI's JSON, and in the CLI's summary; in the
// order the window and the summary list them.
struct OutcomeText {
    Outcome outcome;
    const char *label; // UTF-8, as the window shows it
    const char *key;   // the CSV's and the JSON's
    const char *name;  // the CLI summary's and the text report's
};

inline constexpr std::array<OutcomeText, outcomeKinds> outcomeTexts{{
    {Outcome::Accepted, "成功", "accepted", "accepted"},
    {Outcome::Silent, "无应答", "silent", "silent"},
    {Outcome::Checksum, "校验错误", "checksum", "checksum"},
    {Outcome::WrongStation, "站号错误", "wrong_station", "wrong station"},
    {Outcome::WrongFunctionOrLength, "功能码或长度错误", "wrong_function_or_length", "wrong function or length"},
    {Outcome::Exception, "异常应答", "exception", "exception"},
    {Outcome::PortLost, "端口丢失", "port_lost", "port lost"},
}};

inline constexpr const char *lateLabel = "迟到应答";
inline constexpr const char *strayLabel = "多余字节";

const OutcomeText &outcomeText(Outcome outcome);

} // namespace envpanel
