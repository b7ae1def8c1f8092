#include "ui/frmMain.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("envpanel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/envpanel.png")));

    frmMain window;
    QString error;
    if (!window.formLoad(&error)) {
        // Without its settings file the program does not start.
        std::fprintf(stderr, "envpanel: %s\n", qPrintable(error));
        QMessageBox::critical(nullptr, frmMain::applicationTitle(), error);
        return 1;
    }
    window.show();
    return app.exec();
}
