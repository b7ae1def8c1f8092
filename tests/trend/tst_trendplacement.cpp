// Where the trend window opens: worked out by hand for a main window centred on
// common screens, and, with the real windows' sizes, never over a control of
// the main window.
#include "trend/TrendHistory.h"
#include "trend/TrendPlacement.h"
#include "trend/TrendWindow.h"
#include "ui/frmMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using envpanel::trendWindowPlace;

class TestTrendPlacement : public QObject
{
    Q_OBJECT

private slots:
    void byHand_data();
    void byHand();
    void clearOfTheControls_data();
    void clearOfTheControls();
};

// A main window of 695 x 425 with its frame, centred as the program centres it;
// the trend window asks for 828 x 752 and is of use down to 520 x 560.
void TestTrendPlacement::byHand_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<QRect>("expected");
    // Room on the right, 605 wide: the whole height it asks for, narrowed.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QRect(612, 327, 695, 425)
                               << QRect(1315, 327, 605, 752);
    // A panel of 40 at the bottom: still level with the main window where it fits.
    QTest::newRow("1920x1040 free") << QRect(0, 0, 1920, 1040) << QRect(612, 307, 695, 425)
                                    << QRect(1315, 288, 605, 752);
    QTest::newRow("2560x1440") << QRect(0, 0, 2560, 1440) << QRect(932, 507, 695, 425)
                               << QRect(1635, 507, 828, 752);
    // 445 on the right, 444 on the left, 230 below: no room holds 520 x 560.
    // Beside on the right shows most of it.
    QTest::newRow("1600x900") << QRect(0, 0, 1600, 900) << QRect(452, 237, 695, 425)
                              << QRect(1155, 237, 520, 560);
    // The main window moved to the right edge: the room is on the left.
    QTest::newRow("1600x900, main window right") << QRect(0, 0, 1600, 900) << QRect(905, 100, 695, 425)
                                                 << QRect(69, 100, 828, 752);
    // A second screen to the right of the first.
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1080) << QRect(2532, 327, 695, 425)
                                   << QRect(3235, 327, 605, 752);
}

void TestTrendPlacement::byHand()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, mainWindow);
    QFETCH(QRect, expected);
    const QRect place = trendWindowPlace(screen, mainWindow, QSize(828, 752), QSize(520, 560));
    QCOMPARE(place, expected);
    QVERIFY(!place.intersects(mainWindow));
}

void TestTrendPlacement::clearOfTheControls_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("roomForIt");
    QTest::newRow("1600x900") << QRect(0, 0, 1600, 900) << false;
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << true;
    QTest::newRow("1366x768") << QRect(0, 0, 1366, 768) << false;
    QTest::newRow("3840x2160") << QRect(0, 0, 3840, 2160) << true;
}

void TestTrendPlacement::clearOfTheControls()
{
    QFETCH(QRect, screen);
    QFETCH(bool, roomForIt);
    frmMain window;
    envpanel::TrendHistory history;
    envpanel::TrendWindow trend(history);
    QRect main(QPoint(), window.size());
    main.moveCenter(screen.center());
    const QRect place = trendWindowPlace(screen, main, trend.size(), trend.minimumSizeHint());

    QVERIFY(place.width() >= trend.minimumSizeHint().width());
    QVERIFY(place.height() >= trend.minimumSizeHint().height());
    QCOMPARE(screen.contains(place), roomForIt);
    int controls = 0;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w)
            && !qobject_cast<QPlainTextEdit *>(w))
            continue;
        ++controls;
        const QRect onScreen(main.topLeft() + w->mapTo(&window, QPoint()), w->size());
        QVERIFY2(!place.intersects(onScreen), qPrintable(w->objectName()));
    }
    QVERIFY(controls > 20);
}

QTEST_MAIN(TestTrendPlacement)
#include "tst_trendplacement.moc"
