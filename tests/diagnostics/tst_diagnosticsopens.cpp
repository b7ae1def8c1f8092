// The window "通信诊断" on the main window: the three ways in, with the main
// window going on as before.
#include "diagnostics/DiagnosticsAttacher.h"
#include "diagnostics/DiagnosticsOptions.h"
#include "support/ContextMenu.h"
#include "support/WindowHarness.h"
#include "trend/TrendAttacher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QCommandLineParser>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QAccessible>
#include <QRegularExpression>
#include <QTest>

using namespace envpanel;

namespace {

// The shown window titled "通信诊断", found among the application's windows.
QWidget *shownDiagnosticsWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QStringLiteral("通信诊断"))
            return w;
    }
    return nullptr;
}

// The main window on a board that spoils every fifth reply (both checksum
// bytes flipped), with 通信诊断 shown; reads are made with "单次".
struct SpoiledLine {
    bool open()
    {
        if (!fixture.startBoard({"--fixed", "0929,11D7,0064,01C2", "--line-model", "--fault-every", "5", "--bad-crc"})) {
            qWarning() << fixture.board().errorString();
            return false;
        }
        if (!fixture.start())
            return false;
        frmMain &window = fixture.window();
        auto *diagnostics = new DiagnosticsAttacher(window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        diagnostics->showDiagnosticsWindow();
        shown = diagnostics->diagnosticsWindow();
        return shown && QTest::qWaitForWindowExposed(shown);
    }
    bool read(int times)
    {
        for (int i = 0; i < times; ++i) {
            if (!fixture.clickAndWait(fixture.ui().comDoOnce))
                return false;
        }
        return true;
    }
    WindowHarness fixture;
    DiagnosticsWindow *shown = nullptr;
};

} // namespace

class TestDiagnosticsOpens : public QObject
{
    Q_OBJECT

private slots:
    void opens_data();
    void opens();
    void showsTheMainWindowsLine();
    void readByAnAssistiveClient();
};

void TestDiagnosticsOpens::opens_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Ctrl+D") << QStringLiteral("shortcut");
    QTest::newRow("context menu") << QStringLiteral("menu");
    QTest::newRow("--diagnostics") << QStringLiteral("option");
}

void TestDiagnosticsOpens::opens()
{
    QFETCH(QString, way);
    WindowHarness fixture;
    QVERIFY(fixture.start());
    frmMain &window = fixture.window();
    // As the program attaches them, the trend window's entry first.
    new TrendAttacher(window);
    auto *diagnostics = new DiagnosticsAttacher(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!shownDiagnosticsWindow());

    if (way == QLatin1String("shortcut")) {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.windowHandle(), Qt::Key_D, Qt::ControlModifier);
    } else if (way == QLatin1String("menu")) {
        const QString failed = chooseFromContextMenu(window, QStringLiteral("通信诊断…"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    } else {
        QCommandLineParser parser;
        parser.addOptions(DiagnosticsOptions::options());
        QVERIFY(parser.parse({QStringLiteral("envpanel"), QStringLiteral("--diagnostics")}));
        DiagnosticsOptions::apply(parser, *diagnostics);
    }
    QTRY_VERIFY(shownDiagnosticsWindow());
    QCOMPARE(shownDiagnosticsWindow(), diagnostics->diagnosticsWindow());
    QVERIFY(window.isVisible());
    // Clear of the main window, whose buttons stay in reach.
    QVERIFY(!shownDiagnosticsWindow()->frameGeometry().intersects(window.frameGeometry()));
    // Its controls speak to assistive technology.
    for (QWidget *w : shownDiagnosticsWindow()->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QChartView *>(w))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->metaObject()->className()));
    }
    QVERIFY(fixture.messages().isEmpty());
}

void TestDiagnosticsOpens::showsTheMainWindowsLine()
{
    SpoiledLine line;
    QVERIFY(line.open());
    WindowHarness &fixture = line.fixture;
    DiagnosticsWindow *shown = line.shown;
    QVERIFY(line.read(20));
    const auto text = [&](const QString &name) {
        QLabel *label = shown->label(name);
        return label ? label->text() : QStringLiteral("(no label %1)").arg(name);
    };
    QTRY_COMPARE_WITH_TIMEOUT(text("请求总数"), QStringLiteral("20"), 3000);
    QCOMPARE(text("成功次数"), QStringLiteral("16"));
    QCOMPARE(text("校验错误次数"), QStringLiteral("4"));
    QCOMPARE(text("校验错误占比"), QStringLiteral("20.0 %"));
    QCOMPARE(text("被拒原因"), QStringLiteral("校验错误"));
    // The worked example's reply, 01 03 08 09 29 11 D7 00 64 01 C2 5B F2, with its checksum flipped.
    QCOMPARE(text("被拒应答"), QStringLiteral("01 03 08 09 29 11 D7 00 64 01 C2 A4 0D"));
    // The main window still shows the accepted reading.
    QCOMPARE(fixture.ui().txtValue[0]->text(), QStringLiteral("23.45"));

    // 清零 empties the master's record: the next read is the first.
    QTest::mouseClick(shown->clearButton(), Qt::LeftButton);
    QCOMPARE(text("请求总数"), QStringLiteral("0"));
    QVERIFY(fixture.clickAndWait(fixture.ui().comDoOnce));
    QTRY_COMPARE_WITH_TIMEOUT(text("请求总数"), QStringLiteral("1"), 3000);
    QCOMPARE(text("成功次数"), QStringLiteral("1"));
}

// What a screen reader says of each figure it comes to in the window's
// accessible tree: the caption it is labelled by, then the figure's own text.
void collectFigures(QAccessibleInterface *node, QStringList &read)
{
    if (!node)
        return;
    if (node->role() == QAccessible::StaticText) {
        for (const auto &[label, relation] : node->relations(QAccessible::Label)) {
            if (label->role() == QAccessible::StaticText)
                read << label->text(QAccessible::Name) + QLatin1Char(' ') + node->text(QAccessible::Name);
        }
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectFigures(node->child(i), read);
}

// Ten reads on the main window's line, every fifth answered with a bad checksum.
void TestDiagnosticsOpens::readByAnAssistiveClient()
{
    SpoiledLine line;
    QVERIFY(line.open());
    QVERIFY(line.read(10));
    DiagnosticsWindow *shown = line.shown;

    QStringList read;
    const auto readAll = [&] {
        read.clear();
        collectFigures(QAccessible::queryAccessibleInterface(shown), read);
        return read;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(readAll().contains(QStringLiteral("请求总数 10")), qPrintable(read.join(" | ")), 3000);
    for (const char *figure : {"成功 8", "校验错误 2", "无应答 0", "多余字节 0 字节"})
        QVERIFY2(read.contains(QString::fromUtf8(figure)), qPrintable(read.join(" | ")));
    // The times are read as figures with their captions too.
    for (const char *caption : {"p50 ", "p95 ", "p99 ", "最大 "}) {
        const QStringList times = read.filter(QRegularExpression(QStringLiteral("^%1\\d+\\.\\d+ ms$").arg(QString::fromUtf8(caption))));
        QVERIFY2(times.size() == 1, qPrintable(QString::fromUtf8(caption) + read.join(" | ")));
    }
}

QTEST_MAIN(TestDiagnosticsOpens)
#include "tst_diagnosticsopens.moc"
