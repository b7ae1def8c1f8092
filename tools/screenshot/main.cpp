// Opens the window as envpanel does, presses "单次", waits for the values and saves
// a picture of the window.
//
//   envpanel-screenshot FILE.png
#include "ui/frmMain.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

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

    frmMain window;
    QString error;
    if (!window.formLoad(&error)) {
        std::fprintf(stderr, "envpanel-screenshot: %s\n", qPrintable(error));
        return 1;
    }
    // A message box would wait for a click nobody gives.
    window.setMessageSink([](const frmMain::Message &m) {
        std::fprintf(stderr, "envpanel-screenshot: message: %s\n", qPrintable(m.text));
    });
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

    QSignalSpy handled(&window, &frmMain::replyHandled);
    window.controls().comDoOnce->click();
    if (handled.isEmpty() && !handled.wait(5000)) {
        std::fprintf(stderr, "envpanel-screenshot: no reply from the board within 5 s\n");
        return 2;
    }
    for (const QLineEdit *box : window.controls().txtValue) {
        if (box->text().isEmpty() || box->text() == QLatin1String("0")) {
            std::fprintf(stderr, "envpanel-screenshot: the reply left a value box at \"%s\"\n",
                         qPrintable(box->text()));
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
