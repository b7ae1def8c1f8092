// What any program on Qt Core pays before it does anything: the dynamic loader
// with Qt Core's libraries, and the application object. It starts one and ends;
// the CLI benchmark gives its CPU time beside envpanel-cli's one reading.
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
