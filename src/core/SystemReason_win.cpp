#include "core/SystemReason.h"

#include "core/WideText_win.h"

#include <windows.h>

namespace envpanel {

namespace {

// Not in MinGW-w64's winerror.h.
constexpr int diskQuotaExceeded = 1295;

// The system's text of an error in a language; empty when it has none in it.
std::string formatted(int error, DWORD language)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(error), language, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (n == 0 || !text)
        return {};
    std::wstring wide(text, n);
    LocalFree(text);
    // The system ends its texts with a full stop and a line break.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '
                             || wide.back() == L'.' || wide.back() == L'\u3002'))
        wide.pop_back();
    return utf8FromWide(wide);
}

} // namespace

std::string systemReasonText(int error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "磁盘空间不足";
    case diskQuotaExceeded: return "超出磁盘配额";
    case ERROR_ACCESS_DENIED: return "没有权限";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "文件或文件夹不存在";
    case ERROR_WRITE_PROTECT: return "文件系统是只读的";
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_CRC: return "读写设备时出错";
    case ERROR_FILE_TOO_LARGE: return "文件超过了允许的大小";
    case ERROR_PIPE_NOT_CONNECTED: return "没有程序在读这个管道";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return "读取的一方已关闭";
    case ERROR_FILENAME_EXCED_RANGE: return "路径太长";
    case ERROR_CANT_RESOLVE_FILENAME: return "符号链接层数太多";
    case ERROR_TOO_MANY_OPEN_FILES: return "打开的文件太多";
    default: break;
    }
    // The system's own words, in the language the user reads.
    return "系统错误 " + std::to_string(error) + "（" + formatted(error, 0) + "）";
}

std::string systemErrorText(int error)
{
    std::string text = formatted(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = formatted(error, 0);
    if (text.empty())
        text = "system error " + std::to_string(error);
    return text;
}

} // namespace envpanel
