// Where the windows beside the main window open: worked out by hand, and the
// three real windows opened from the main window on the screens of the laptops
// at the bench and the site, the main window in the middle and in the corners.
#include "commissionwindow/CommissionAttacher.h"
#include "diagnostics/DiagnosticsAttacher.h"
#include "trend/TrendAttacher.h"
#include "ui/frmMain.h"
#include "views/WindowPlacement.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

using envpanel::placeBeside;

namespace {

// The laptops' screens side by side on one desktop, as the offscreen platform
// takes them from its configuration file.
struct TestScreen {
    const char *name;
    QRect geometry;
};
const TestScreen testScreens[] = {
    {"1280x800", QRect(0, 0, 1280, 800)},
    {"1366x768", QRect(1280, 0, 1366, 768)},
    {"1600x900", QRect(2646, 0, 1600, 900)},
    {"1920x1080", QRect(4246, 0, 1920, 1080)},
};

QString screenConfig()
{
    QString screens;
    for (const TestScreen &s : testScreens) {
        if (!screens.isEmpty())
            screens += QLatin1Char(',');
        screens += QStringLiteral(R"({"name":"%1","x":%2,"y":%3,"width":%4,"height":%5,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1})")
                           .arg(QLatin1String(s.name))
                           .arg(s.geometry.x())
                           .arg(s.geometry.y())
                           .arg(s.geometry.width())
                           .arg(s.geometry.height());
    }
    return QStringLiteral(R"({"screens":[%1]})").arg(screens);
}

bool isControl(QWidget *w)
{
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
        || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w)
        || qobject_cast<QTableWidget *>(w);
}

// The top-level widget the screen shows at a point of w, and whether it is w.
bool drawnOnTop(QWidget *w, QPoint local)
{
    QWidget *shown = QApplication::widgetAt(w->mapToGlobal(local));
    return shown && (shown == w || w->isAncestorOf(shown));
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void byHand_data();
    void byHand();
    void opensWhole_data();
    void opensWhole();
};

// A main window of 695 x 425 with its frame; the trend window asks for
// 828 x 752 and is of use down to 520 x 560.
void TestWindowPlacement::byHand_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QPoint>("mainMovedTo");
    // Room on the right, 605 wide: the whole height it asks for, narrowed.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QRect(612, 327, 695, 425)
                               << QRect(1315, 327, 605, 752) << QPoint(612, 327);
    // A panel of 40 at the bottom: still level with the main window where it fits.
    QTest::newRow("1920x1040 free") << QRect(0, 0, 1920, 1040) << QRect(612, 307, 695, 425)
                                    << QRect(1315, 288, 605, 752) << QPoint(612, 307);
    QTest::newRow("2560x1440") << QRect(0, 0, 2560, 1440) << QRect(932, 507, 695, 425)
                               << QRect(1635, 507, 828, 752) << QPoint(932, 507);
    // 445 on the right, 444 on the left, 230 below: no room holds 520 x 560.
    // The main window moves 452 to the left edge (453 to the right one), and
    // the room on the right is 897 wide.
    QTest::newRow("1600x900") << QRect(0, 0, 1600, 900) << QRect(452, 237, 695, 425)
                              << QRect(703, 148, 828, 752) << QPoint(0, 237);
    // The main window moved to the right edge: the room is on the left.
    QTest::newRow("1600x900, main window right") << QRect(0, 0, 1600, 900) << QRect(905, 100, 695, 425)
                                                 << QRect(69, 100, 828, 752) << QPoint(905, 100);
    // 1024 x 600: even against the edge 321 x 600 is all there is; it opens
    // smaller than its least size, whole on the screen.
    QTest::newRow("1024x600") << QRect(0, 0, 1024, 600) << QRect(164, 87, 695, 425)
                              << QRect(703, 0, 321, 600) << QPoint(0, 87);
    // A second screen to the right of the first.
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1080) << QRect(2532, 327, 695, 425)
                                   << QRect(3235, 327, 605, 752) << QPoint(2532, 327);
}

void TestWindowPlacement::byHand()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, mainWindow);
    QFETCH(QRect, expected);
    QFETCH(QPoint, mainMovedTo);
    const envpanel::Placement place = placeBeside(screen, mainWindow, QSize(828, 752), QSize(520, 560));
    QCOMPARE(place.window, expected);
    QCOMPARE(place.mainWindow, mainMovedTo);
    QVERIFY(screen.contains(place.window));
    QVERIFY(!place.window.intersects(QRect(mainMovedTo, mainWindow.size())));
}

void TestWindowPlacement::opensWhole_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("corner");
    for (int s = 0; s < int(std::size(testScreens)); ++s) {
        for (const char *window : {"trend", "diagnostics", "commission"}) {
            for (const char *corner : {"centre", "top left", "bottom right"}) {
                QTest::addRow("%s, %s, main window %s", testScreens[s].name, window, corner)
                        << s << QString::fromLatin1(window) << QString::fromLatin1(corner);
            }
        }
    }
}

void TestWindowPlacement::opensWhole()
{
    QFETCH(int, screen);
    QFETCH(QString, window);
    QFETCH(QString, corner);
    const QRect geometry = testScreens[screen].geometry;
    QScreen *onScreen = QGuiApplication::screenAt(geometry.center());
    QVERIFY(onScreen);
    QCOMPARE(onScreen->geometry(), geometry);
    const QRect free = onScreen->availableGeometry();

    frmMain main;
    auto *trend = new envpanel::TrendAttacher(main);
    auto *diagnostics = new envpanel::DiagnosticsAttacher(main);
    auto *commission = new envpanel::CommissionAttacher(main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QRect frame = main.frameGeometry();
    if (corner == QLatin1String("top left"))
        frame.moveTopLeft(free.topLeft());
    else if (corner == QLatin1String("bottom right"))
        frame.moveBottomRight(free.bottomRight());
    else
        frame.moveCenter(free.center());
    main.move(frame.topLeft());
    QTRY_COMPARE(main.frameGeometry(), frame);

    QWidget *opened = nullptr;
    if (window == QLatin1String("trend")) {
        trend->showTrendWindow();
        opened = trend->trendWindow();
    } else if (window == QLatin1String("diagnostics")) {
        diagnostics->showDiagnosticsWindow();
        opened = diagnostics->diagnosticsWindow();
    } else {
        commission->showCommissionWindow();
        opened = commission->commissionWindow();
    }
    QVERIFY(opened);
    QVERIFY(QTest::qWaitForWindowExposed(opened));

    // Whole on the main window's screen, and the main window whole there too.
    const QRect placed = opened->frameGeometry();
    QVERIFY2(free.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5")
                                                       .arg(placed.x()).arg(placed.y())
                                                       .arg(placed.width()).arg(placed.height())
                                                       .arg(QLatin1String(testScreens[screen].name))));
    QVERIFY(free.contains(main.frameGeometry()));
    QVERIFY(!placed.intersects(main.frameGeometry()));

    // At every control of the main window the screen shows the main window.
    int mainControls = 0;
    for (QWidget *w : main.findChildren<QWidget *>()) {
        // The part its frame does not clip; a control the form's edge hides
        // entirely is on no screen.
        const QRect seen = w->visibleRegion().boundingRect();
        if (!isControl(w) || w->window() != &main || w->objectName().isEmpty() || !w->isVisible() || seen.isEmpty())
            continue;
        ++mainControls;
        for (const QPoint corner : {seen.topLeft(), seen.bottomRight(), seen.center()})
            QVERIFY2(QApplication::topLevelAt(w->mapToGlobal(corner)) == &main, qPrintable(w->objectName()));
    }
    QVERIFY(mainControls > 20);

    // Every control of the new window can be brought into view and is then
    // drawn inside the window, on the screen.
    auto *scroll = opened->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(scroll);
    int controls = 0;
    for (QWidget *w : opened->findChildren<QWidget *>()) {
        if (!isControl(w) || !w->isVisibleTo(opened) || scroll->isAncestorOf(w) == false)
            continue;
        ++controls;
        scroll->ensureWidgetVisible(w, 0, 0);
        const QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
        const QRect viewport(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
        QVERIFY2(viewport.contains(shown.center()), qPrintable(w->accessibleName()));
        QVERIFY2(free.contains(shown.center()), qPrintable(w->accessibleName()));
        QVERIFY2(drawnOnTop(w, w->rect().center()), qPrintable(w->accessibleName()));
    }
    QVERIFY(controls >= 3);
}

int main(int argc, char *argv[])
{
    // Screens sized as the laptops' are, whatever platform ctest names. The
    // platform's arguments are split at colons, and a Windows path has one:
    // the file is named from the temporary folder, made the current one.
    if (!QDir::setCurrent(QDir::tempPath()))
        return 1;
    const QString config = QStringLiteral("envpanel-screens-%1.json").arg(QCoreApplication::applicationPid());
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(screenConfig().toUtf8()) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    int status = 0;
    {
        QApplication app(argc, argv);
        TestWindowPlacement test;
        status = QTest::qExec(&test, argc, argv);
    }
    QFile::remove(config);
    return status;
}

#include "tst_windowplacement.moc"
