// Opens the window as envpanel does, presses "单次", waits for the values and saves
// a picture of the window; or saves a picture of a message box the operator meets
// when something is wrong.
//
//   envpanel-screenshot FILE.png
//   envpanel-screenshot --message comm-set|missing-device|device FILE.png
//
// comm-set: a comm.set of three numbers; missing-device: COM1 names a device that
// does not exist; device: COM1 is the device named by ENVPANEL_SHOT_DEVICE
// (/dev/ttyS0 unless set), opened with the open button by whoever runs this.
#include "support/WindowHarness.h"
#include "ui/QtTranslations.h"

#include "ProgramWindow.h"

#include <QApplication>
#include <QByteArrayView>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace envpanel;

namespace {

bool save(QWidget &widget, const QString &file)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget, 5000)) {
        std::fprintf(stderr, "envpanel-screenshot: the window was not shown\n");
        return false;
    }
    if (!widget.grab().save(file, "PNG")) {
        std::fprintf(stderr, "envpanel-screenshot: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The box as the window shows it, built from the message it gives.
int messageShot(const QString &which, const QString &file)
{
    WindowHarness harness;
    std::optional<frmMain::Message> message;
    if (which == QLatin1String("comm-set")) {
        QString error;
        if (harness.start("1,9600,0\n", &error)) {
            std::fprintf(stderr, "envpanel-screenshot: a comm.set of three numbers was taken\n");
            return 2;
        }
        message = frmMain::Message{error, frmMain::applicationTitle(), true};
    } else if (which == QLatin1String("missing-device") || which == QLatin1String("device")) {
        if (which == QLatin1String("missing-device"))
            harness.removePort(1);
        else
            harness.linkPort(1, qEnvironmentVariable("ENVPANEL_SHOT_DEVICE", QStringLiteral("/dev/ttyS0")));
        if (!harness.start())
            return 2;
        harness.ui().cmdCom->click();
        if (harness.messages().isEmpty()) {
            std::fprintf(stderr, "envpanel-screenshot: COM1 opened; no box to show\n");
            return 2;
        }
        message = harness.messages().first();
    } else {
        std::fprintf(stderr, "envpanel-screenshot: no such message: %s\n", qPrintable(which));
        return 1;
    }
    const std::unique_ptr<QMessageBox> box = frmMain::messageBox(*message);
    return save(*box, file) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("envpanel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/envpanel.png")));
    loadQtTranslations(app);
    if (argc == 4 && QByteArrayView(argv[1]) == "--message")
        return messageShot(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: envpanel-screenshot FILE.png\n"
                             "       envpanel-screenshot --message comm-set|missing-device|device FILE.png\n");
        return 1;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);

    WindowHarness harness(WindowHarness::Folders::Program);
    if (const int status = loadProgramWindow(harness))
        return status;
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
