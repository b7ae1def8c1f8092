#pragma once

#include <string>
#include <string_view>

namespace envpanel {

// Windows' own calls take UTF-16; the program's paths and texts are UTF-8.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

} // namespace envpanel
