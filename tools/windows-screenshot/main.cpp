// Opens the window as envpanel.exe does (comm.set beside the program, COM1 at
// 9600) and saves a picture of it; with --read it first presses "单次", waits
// for the board's values and prints the value boxes' texts on one line. Fails
// when a caption would be drawn as boxes.
//
//   envpanel-windows-screenshot [--read] FILE.png
#include "ui/PlatformFonts.h"
#include "ui/QtTranslations.h"
#include "ui/frmMain.h"
#include "ui/frmMainUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTextLayout>

#include <cstdio>

namespace {

// A character that neither the widget's face nor any fallback has is drawn as
// glyph 0, the box.
QString firstBoxedText(const QWidget &window)
{
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<const QLabel *>(widget))
            text = label->text();
        else if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            text = button->text();
        else if (auto *frame = qobject_cast<const QGroupBox *>(widget))
            text = frame->title();
        if (text.trimmed().isEmpty())
            continue;
        QTextLayout layout(text, widget->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            for (quint32 glyph : run.glyphIndexes()) {
                if (glyph == 0)
                    return text;
            }
        }
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("envpanel"));
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/envpanel.png")));
    envpanel::PlatformFonts::apply(app);
    envpanel::loadQtTranslations(app);

    QStringList args = app.arguments().mid(1);
    const bool read = args.removeAll(QStringLiteral("--read")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: envpanel-windows-screenshot [--read] FILE.png\n");
        return 1;
    }
    const QString file = args.first();

    frmMain window;
    // A box would wait for a click nobody gives: said on stderr instead.
    window.setMessageSink([](const frmMain::Message &m) {
        std::fprintf(stderr, "envpanel-windows-screenshot: message: %s\n", m.text.toUtf8().constData());
    });
    QString error;
    if (!window.formLoad(&error)) {
        std::fprintf(stderr, "envpanel-windows-screenshot: %s\n", error.toUtf8().constData());
        return 1;
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "envpanel-windows-screenshot: the window was not shown\n");
        return 2;
    }
    if (const QString boxed = firstBoxedText(window); !boxed.isEmpty()) {
        std::fprintf(stderr, "envpanel-windows-screenshot: \"%s\" is drawn as boxes: no face has its characters\n",
                     boxed.toUtf8().constData());
        return 2;
    }

    if (read) {
        if (!window.serialControl().portOpen()) {
            std::fprintf(stderr, "envpanel-windows-screenshot: COM1 is not open: %s\n",
                         window.serialControl().errorString().toUtf8().constData());
            return 2;
        }
        QSignalSpy handled(&window, &frmMain::replyHandled);
        window.controls().comDoOnce->click();
        if (handled.isEmpty() && !handled.wait(5000)) {
            std::fprintf(stderr, "envpanel-windows-screenshot: no reply from the board within 5 s\n");
            return 2;
        }
        QStringList values;
        for (const QLineEdit *box : window.controls().txtValue)
            values << box->text();
        std::printf("values: %s\n", values.join(QLatin1Char(' ')).toUtf8().constData());
    }

    if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "envpanel-windows-screenshot: cannot write %s\n", file.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", file.toUtf8().constData());
    return 0;
}
