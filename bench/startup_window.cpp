// The program's start-up as its main() does it, ending once the window is painted.
#include "StartupProbe.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("envpanel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/envpanel.png")));

    frmMain window;
    QString error;
    if (!window.formLoad(&error)) {
        std::fprintf(stderr, "envpanel-bench-startup-window: %s\n", qPrintable(error));
        return 1;
    }
    StartupProbe probe(&window);
    window.show();
    return app.exec();
}
