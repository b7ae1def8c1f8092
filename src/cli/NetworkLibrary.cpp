/*
 * Finds the network library's file, resolves its entry function and hands out the one object that
 * function returns. The first call searches the program's folder and then the installed one; later
 * calls get its result from two static variables, be it the object or the failure text.
 */
#include "cli/NetworkLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace envpanel {

NetworkTransports *NetworkLibrary::transports(QString *why)
{
    static NetworkTransports *loaded = nullptr;
    static QString failure;
    if (loaded || !failure.isEmpty()) {
        if (!loaded && why)
            *why = failure;
        return loaded;
    }

    // Beside the program in the build and on Windows; installed, in the
    // library folder's envpanel/.
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders{programDir};
    const QString installed = QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(ENVPANEL_NET_FROM_BINDIR));
    if (!folders.contains(installed))
        folders.append(installed);

    const QString file = QStringLiteral(ENVPANEL_NET_FILE);
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path))
            continue;
        // The local QLibrary may go out of scope: its destructor does not unload, so the object
        // from entry stays usable.
        QLibrary library(path);
        const auto entry = reinterpret_cast<NetworkTransportsEntry>(library.resolve(networkTransportsEntry));
        if (entry)
            loaded = entry();
        if (!loaded)
            failure = QStringLiteral("the network transports cannot be loaded: %1").arg(library.errorString());
        // The first file that exists decides: if it fails to load, the next folder is not tried.
        break;
    }
    if (!loaded && failure.isEmpty())
        failure = QStringLiteral("the network transports cannot be loaded: no %1 in %2")
                          .arg(file, folders.join(QStringLiteral(" or ")));
    if (!loaded && why)
        *why = failure;
    return loaded;
}

} // namespace envpanel
