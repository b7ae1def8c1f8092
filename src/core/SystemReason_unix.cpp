/*
 * Turns an errno value into text for the operator or the command line. Errors in the switch have
 * fixed wording; the others fall through to number and system text.
 */
#include "core/SystemReason.h"

#include <cerrno>
#include <cstring>

namespace envpanel {

std::string systemReasonText(int error)
{
    switch (error) {
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EACCES:
    case EPERM: return "没有权限";
    case ENOENT: return "文件或文件夹不存在";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case EISDIR: return "它是一个文件夹";
    case EROFS: return "文件系统是只读的";
    case EIO: return "读写设备时出错";
    case EFBIG: return "文件超过了允许的大小";
    // Opening a pipe for writing without waiting gives this error when nobody has it open for
    // reading.
    case ENXIO: return "没有程序在读这个管道";
    case EPIPE: return "读取的一方已关闭";
    case ENAMETOOLONG: return "路径太长";
    case ELOOP: return "符号链接层数太多";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EAGAIN: return "读取的一方跟不上";
    default: break;
    }
    return "系统错误 " + std::to_string(error) + "（" + std::strerror(error) + "）";
}

std::string systemErrorText(int error)
{
    return std::strerror(error);
}

} // namespace envpanel
