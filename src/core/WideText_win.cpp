/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call only measures, the second fills
 * a string of that size.
 */
#include "core/WideText_win.h"

#include <windows.h>

namespace envpanel {

std::wstring wideFromUtf8(std::string_view text)
{
    // The system call rejects a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // With the length given, no terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), n, nullptr, nullptr);
    return narrow;
}

} // namespace envpanel
