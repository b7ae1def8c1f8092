/*
 * Gives the picture tools the program's name and icon, and a failure report whose return value
 * serves as exit status.
 */
#include "PictureTool.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>

namespace envpanel {

void likeTheProgram(QApplication &app)
{
    app.setApplicationName(QStringLiteral("envpanel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/envpanel.png")));
}

int toolFailure(const QString &text, int code)
{
    // Needs the application object to exist.
    const QString tool = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    std::fprintf(stderr, "%s: %s\n", qPrintable(tool), qPrintable(text));
    return code;
}

} // namespace envpanel
