// The window "通信诊断" on the main window: the three ways in, with the main
// window going on as before.
#include "diagnostics/DiagnosticsAttacher.h"
#include "diagnostics/DiagnosticsOptions.h"
#include "support/WindowHarness.h"
#include "trend/TrendAttacher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QCommandLineParser>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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

} // namespace

class TestDiagnosticsOpens : public QObject
{
    Q_OBJECT

private slots:
    void opens_data();
    void opens();
    void showsTheMainWindowsLine();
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
        // A right click on the window's background, away from the boxes that have menus of their own.
        QPoint spot;
        for (int y = window.height() - 2; y > 0 && spot.isNull(); y -= 4) {
            for (int x = 2; x < window.width() && spot.isNull(); x += 4) {
                if (!window.childAt(x, y))
                    spot = QPoint(x, y);
            }
        }
        QVERIFY(!spot.isNull());
        QContextMenuEvent event(QContextMenuEvent::Mouse, spot, window.mapToGlobal(spot));
        QApplication::sendEvent(&window, &event);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *entry = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->text() == QStringLiteral("通信诊断…") && a->isVisible() && a->isEnabled())
                entry = a;
        }
        QVERIFY2(entry, "no entry 通信诊断… in the menu");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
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
    // Every fifth reply with both checksum bytes flipped, read with "单次".
    WindowHarness fixture;
    QVERIFY2(fixture.startBoard({"--fixed", "0929,11D7,0064,01C2", "--line-model", "--fault-every", "5", "--bad-crc"}),
             qPrintable(fixture.board().errorString()));
    QVERIFY(fixture.start());
    frmMain &window = fixture.window();
    auto *diagnostics = new DiagnosticsAttacher(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    diagnostics->showDiagnosticsWindow();
    DiagnosticsWindow *shown = diagnostics->diagnosticsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    for (int i = 0; i < 20; ++i)
        QVERIFY(fixture.clickAndWait(fixture.ui().comDoOnce));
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

QTEST_MAIN(TestDiagnosticsOpens)
#include "tst_diagnosticsopens.moc"
