// The anchor for start-up: a bare window of the main window's size showing one
// Chinese label in the application's default font. Any window with Chinese text
// pays for finding and loading a CJK font; this one pays that and nothing else.
// The start-up probe is loaded into it as into envpanel.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(687, 393);
    QLabel label(QStringLiteral("数据及自动控制"), &window);
    label.move(20, 20);
    window.show();
    return app.exec();
}
