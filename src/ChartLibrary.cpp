#include "ChartLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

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

    // Beside the program in the build and on Windows; installed, in the
    // library folder's envpanel/.
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders{programDir};
    const QString installed = QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(ENVPANEL_CHARTS_FROM_BINDIR));
    if (!folders.contains(installed))
        folders.append(installed);

    const QString file = QStringLiteral(ENVPANEL_CHARTS_FILE);
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        const auto entry = reinterpret_cast<ChartWindowsEntry>(library.resolve(chartWindowsEntry));
        if (entry)
            loaded = entry();
        if (!loaded)
            failure = QStringLiteral("the chart windows cannot be loaded: %1").arg(library.errorString());
        break;
    }
    if (!loaded && failure.isEmpty())
        failure = QStringLiteral("the chart windows cannot be loaded: no %1 in %2")
                          .arg(file, folders.join(QStringLiteral(" or ")));
    if (!loaded && why)
        *why = failure;
    return loaded;
}

} // namespace envpanel
