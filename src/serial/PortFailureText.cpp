/*
 * Picks the Chinese sentence for a failed open by the diagnosis kind and fills in the details the
 * record carries, such as the holder's name and pid or the group to join.
 */
#include "serial/PortFailureText.h"

#include <QDir>

namespace envpanel {

QString portFailureText(int comPort, const QString &settings, const OpenDiagnosis &failure)
{
    const QString port = QStringLiteral("COM%1").arg(comPort);
    const QString device = QDir::toNativeSeparators(failure.device);
    switch (failure.kind) {
    case OpenFailure::None:
        return QStringLiteral("%1 的串口参数“%2”无法设置。").arg(port, settings);
    case OpenFailure::NoDevice:
        return QStringLiteral("%1 的设备 %2 不存在。").arg(port, device);
    case OpenFailure::InUse:
        // With pid 0 there is no name to show, so the shorter sentence follows.
        if (failure.holder.pid != 0)
            return QStringLiteral("%1 的设备 %2 正被其他程序使用：%3（进程 %4）。")
                .arg(port, device, failure.holder.name).arg(failure.holder.pid);
        return QStringLiteral("%1 的设备 %2 正被其他程序使用。").arg(port, device);
    case OpenFailure::NoPermission:
        // An empty group means that joining one would not help, so the owner is named instead.
        if (!failure.permittedGroup.isEmpty())
            return QStringLiteral("没有打开 %1 的设备 %2 的权限：请把当前用户加入 %3 组，重新登录后再试。")
                .arg(port, device, failure.permittedGroup);
        return QStringLiteral("没有打开 %1 的设备 %2 的权限：只有用户 %3 可以打开它，请管理员更改它的权限。")
            .arg(port, device, failure.owner);
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("无法打开 %1 的设备 %2：%3").arg(port, device, failure.reason);
}

} // namespace envpanel
