/*
 * Two lookups in turn: the PATH wins, and three sbin folders are searched only when it has no such
 * program.
 */
#include "support/SystemProgram.h"

#include <QStandardPaths>
#include <QStringList>

namespace envpanel {

QString systemProgram(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

} // namespace envpanel
