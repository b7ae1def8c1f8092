// The anchor for start-up: a bare widget of the window's size, ending once painted.
#include "StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(687, 393);
    StartupProbe probe(&window);
    window.show();
    return app.exec();
}
