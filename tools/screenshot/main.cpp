// Opens the window as envpanel does, presses "单次", waits for the values and saves
// a picture of the window.
//
//   envpanel-screenshot FILE.png
#include "support/WindowHarness.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>

using namespace envpanel;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("envpanel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/envpanel.png")));
    if (argc != 2) {
        std::fprintf(stderr, "usage: envpanel-screenshot FILE.png\n");
        return 1;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);

    // comm.set beside the program, COM1 where ENVPANEL_COM_DIR says; a message
    // box would wait for a click nobody gives.
    WindowHarness harness(WindowHarness::Folders::Program);
    harness.setMessageEcho([](const frmMain::Message &m) {
        std::fprintf(stderr, "envpanel-screenshot: message: %s\n", qPrintable(m.text));
    });
    QString error;
    if (!harness.load(&error)) {
        std::fprintf(stderr, "envpanel-screenshot: %s\n", qPrintable(error));
        return 1;
    }
    frmMain &window = harness.window();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 5000)) {
        std::fprintf(stderr, "envpanel-screenshot: the window was not shown\n");
        return 2;
    }
    if (!window.serialControl().portOpen()) {
        std::fprintf(stderr, "envpanel-screenshot: COM1 (%s) is not open: %s\n",
                     qPrintable(window.serialControl().deviceName()),
                     qPrintable(window.serialControl().errorString()));
        return 2;
    }

    if (!harness.clickAndWait(harness.ui().comDoOnce, 5000)) {
        std::fprintf(stderr, "envpanel-screenshot: no reply from the board within 5 s\n");
        return 2;
    }
    for (const QString &value : harness.values()) {
        if (value.isEmpty() || value == QLatin1String("0")) {
            std::fprintf(stderr, "envpanel-screenshot: the reply left a value box at \"%s\"\n",
                         qPrintable(value));
            return 2;
        }
    }

    if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "envpanel-screenshot: cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
