#pragma once

#include <optional>
#include <string>
#include <vector>

namespace envpanel {

// "1,3,7-9" -> 1, 3, 7, 8, 9, in the order given, each once. Every address is
// in 1..250; a range runs upwards. nullopt with the reason in *error, in the
// CLI's words ("7-x is not an address or a range").
std::optional<std::vector<int>> parseAddressList(const std::string &text, std::string *error);

} // namespace envpanel
