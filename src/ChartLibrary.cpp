/*
 * Loads the chart library on first request and hands out the one object its entry function
 * returns. The result, success or failure, is kept in function statics, so later calls repeat it
 * without touching the disk.
 */
#include "ChartLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace envpanel {

ChartWindows *ChartLibrary::windows(QString *why)
{
    static ChartWindows *loaded = nullptr;
    static QString failure;
    if (loaded || !failure.isEmpty()) {
        if (!loaded && why)
            *why = failure;
        return loaded;
    }

    // Always beside the program: in the build, on Windows, and installed,
    // where both live in the library folder's envpanel/.
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QStringLiteral(ENVPANEL_CHARTS_FILE);
    if (!QFileInfo::exists(path)) {
        failure = QStringLiteral("the chart windows cannot be loaded: no %1").arg(QDir::toNativeSeparators(path));
    } else {
        // Destroying this local does not unload the library, so the pointer stays valid after the
        // block. resolve loads the file itself when needed.
        QLibrary library(path);
        const auto entry = reinterpret_cast<ChartWindowsEntry>(library.resolve(chartWindowsEntry));
        if (entry)
            loaded = entry();
        if (!loaded)
            failure = QStringLiteral("the chart windows cannot be loaded: %1").arg(library.errorString());
    }
    if (!loaded && why)
        *why = failure;
    return loaded;
}

} // namespace envpanel
