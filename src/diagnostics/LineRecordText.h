#pragma once

#include "link/LineRecord.h"
#include "link/OutcomeText.h"

#include <string>
#include <vector>

namespace envpanel {

// Why a reply was refused, as the window says it: "校验错误", or
// "异常应答（代码 2）" with the code the reply carries.
std::string refusalReason(Outcome why, const std::vector<std::uint8_t> &reply);

} // namespace envpanel
