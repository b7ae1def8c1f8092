#include "serial/ComPortNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace envpanel::ComPortNames {

QString linkFolder()
{
    const QString own = qEnvironmentVariable("ENVPANEL_COM_DIR");
    if (!own.isEmpty())
        return own;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/envpanel/com");
}

QString linkFor(int comNumber)
{
#ifdef Q_OS_WIN
    Q_UNUSED(comNumber);
    return {};
#else
    const QFileInfo link(QDir(linkFolder()).filePath(QStringLiteral("com%1").arg(comNumber)));
    // A link whose device is unplugged still names it, and the open says so.
    if (link.isSymLink() || link.exists())
        return link.filePath();
    return {};
#endif
}

QString deviceFor(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    const QFileInfo link(linkFor(comNumber));
    // The target, not the link, so that the port box shows the real device.
    if (link.isSymLink())
        return link.symLinkTarget();
    if (!link.filePath().isEmpty())
        return link.filePath();
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

} // namespace envpanel::ComPortNames
