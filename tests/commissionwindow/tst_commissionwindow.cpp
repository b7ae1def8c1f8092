// The window "批量设址" as a worker uses it: the worker does what the status
// line says, plugging simulated boards into the tests' bus and taking them off,
// and the table and the report show the boards.
#include "commissionwindow/CommissionAttacher.h"
#include "commissionwindow/CommissionWindow.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"
#include "support/WindowHarness.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace envpanel;

class TestCommissionWindow : public QObject
{
    Q_OBJECT

private slots:
    void tenBoardsAsTheStatusLineSays();
    void aReportThatCannotBeOpenedIsNamed();
    void onTheMainWindowsLine();
};

void TestCommissionWindow::tenBoardsAsTheStatusLineSays()
{
    PtyBus bus;
    bus.setCollisions(true);
    std::vector<std::unique_ptr<BoardSimProcess>> boards;
    for (int i = 0; i < 10; ++i) {
        boards.push_back(std::make_unique<BoardSimProcess>());
        QVERIFY(boards.back()->start({QStringLiteral("--address"), QStringLiteral("1")}));
    }
    QVERIFY(bus.start());
    SerialTransport transport;
    transport.setDevicePath(bus.devicePath());
    QVERIFY(transport.open());
    BoardMaster master(transport);

    bool cycleStopped = false;
    CommissionWindow window(master, QStringLiteral("COM1"), [&] { return cycleStopped = true; });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("boards.csv"));
    window.reportBox()->setText(path);
    window.nextAddressBox()->setValue(11);
    window.show();
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QVERIFY(cycleStopped);
    QVERIFY(window.statusLine()->text().contains(QStringLiteral("主窗口的循环读取已停止")));

    int plugged = 0;
    for (int done = 0; done < 10; ++done) {
        QTRY_VERIFY_WITH_TIMEOUT(window.statusLine()->text().startsWith(QStringLiteral("请接入下一块板")), 10000);
        QVERIFY(bus.attach(boards[size_t(plugged++)]->devicePath()));
        const QString told = QStringLiteral("已设为 %1，请取下").arg(11 + done);
        QTRY_VERIFY_WITH_TIMEOUT(window.statusLine()->text().startsWith(told), 10000);
        QVERIFY(bus.detach(boards[size_t(plugged - 1)]->devicePath()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(window.statusLine()->text().startsWith(QStringLiteral("请接入下一块板")), 10000);
    QTest::mouseClick(window.stopButton(), Qt::LeftButton);
    QTRY_VERIFY(window.startButton()->isEnabled());
    QVERIFY2(window.statusLine()->text().contains(QStringLiteral("10 块成功，0 块失败，下一个地址 21")),
             qPrintable(window.statusLine()->text()));

    // Newest first.
    QCOMPARE(window.boardTable()->rowCount(), 10);
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(window.boardTable()->item(row, 2)->text(), QString::number(20 - row));
        QCOMPARE(window.boardTable()->item(row, 3)->text(), QStringLiteral("EPB-4 V1.03"));
        QCOMPARE(window.boardTable()->item(row, window.boardTable()->columnCount() - 1)->text(),
                 QStringLiteral("成功"));
    }
    QCOMPARE(window.nextAddressBox()->value(), 21);

    // A screen reader reads the status line by what it says, the next address
    // by its value, and each cell of the table under its column's caption.
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(window.statusLine());
    QCOMPARE(status->text(QAccessible::Name), window.statusLine()->text());
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("状态"));
    QAccessibleInterface *next = QAccessible::queryAccessibleInterface(window.nextAddressBox());
    QCOMPARE(next->text(QAccessible::Name), QStringLiteral("下一个地址"));
    QCOMPARE(next->valueInterface()->currentValue().toInt(), 21);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(window.boardTable());
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface *cell = table->tableInterface()->cellAt(0, 2);
    QVERIFY(cell && cell->tableCellInterface());
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("20"));
    const QList<QAccessibleInterface *> headers = cell->tableCellInterface()->columnHeaderCells();
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("新地址"));

    QFile report(path);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each board's "sent" row went to the disk before its change, its own row after.
    QCOMPARE(lines.size(), 21);
    for (int i = 1; i <= 10; ++i) {
        const QString &sent = lines[2 * i - 1], &done = lines[2 * i];
        QVERIFY2(sent.endsWith(QStringLiteral(",sent")) && sent.contains(QStringLiteral(",1,%1,,").arg(10 + i)),
                 qPrintable(sent));
        QVERIFY2(done.endsWith(QStringLiteral(",ok")) && done.contains(QStringLiteral(",1,%1,EPB-4 V1.03,").arg(10 + i)),
                 qPrintable(done));
    }
}

void TestCommissionWindow::aReportThatCannotBeOpenedIsNamed()
{
    PtyBus bus;
    QVERIFY(bus.start());
    SerialTransport transport;
    transport.setDevicePath(bus.devicePath());
    QVERIFY(transport.open());
    BoardMaster master(transport);
    CommissionWindow window(master, QStringLiteral("COM1"), [] { return false; });
    QTemporaryDir dir;
    // A folder is no file to append to, for root too.
    window.reportBox()->setText(dir.path());
    window.show();
    QTest::mouseClick(window.startButton(), Qt::LeftButton);
    QCOMPARE(window.statusLine()->text(),
             QStringLiteral("无法写入记录文件 %1：%2").arg(dir.path(), QStringLiteral("它是一个文件夹")));
    QVERIFY(window.startButton()->isEnabled());
    QVERIFY(bus.requests().isEmpty());
}

// Opened from the main window, the run takes its line over: the cycle stops,
// and the run's replies fill none of the main window's boxes.
void TestCommissionWindow::onTheMainWindowsLine()
{
    PtyBus bus;
    bus.setCollisions(true);
    BoardSimProcess board;
    QVERIFY(board.start({QStringLiteral("--address"), QStringLiteral("1"), QStringLiteral("--changing")}));
    QVERIFY(bus.attach(board.devicePath()));
    QVERIFY(bus.start());
    WindowHarness harness;
    harness.linkPort(1, bus.devicePath());
    QVERIFY(harness.start());
    frmMain &main = harness.window();
    main.show();
    CommissionAttacher attacher(main);
    QCOMPARE(attacher.commissionAction()->text(), QStringLiteral("批量设址…"));

    harness.startCycle(50);
    QTRY_VERIFY(harness.ui().lblCounter->text().toInt() > 3);
    QTRY_VERIFY(!harness.values().contains(QString()));

    attacher.commissionAction()->trigger();
    CommissionWindow *window = attacher.commissionWindow();
    QVERIFY(window && window->isVisible());
    QTemporaryDir dir;
    window->reportBox()->setText(dir.filePath(QStringLiteral("boards.csv")));
    window->nextAddressBox()->setValue(11);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY2(window->statusLine()->text().contains(QStringLiteral("主窗口的循环读取已停止")),
             qPrintable(window->statusLine()->text()));
    const QString counter = harness.ui().lblCounter->text();

    QTRY_VERIFY_WITH_TIMEOUT(window->statusLine()->text().startsWith(QStringLiteral("已设为 11，请取下")), 10000);
    // No tick since the start.
    QCOMPARE(harness.ui().lblCounter->text(), counter);
    // The board's values change with every read: the run's own reading, in
    // its report, is not what the main window shows, nor is the address it read back.
    QFile report(dir.filePath(QStringLiteral("boards.csv")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList row = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n')).value(1).split(QLatin1Char(','));
    QCOMPARE(row.value(3), QStringLiteral("11"));
    QVERIFY2(harness.values() != row.mid(5, 4), qPrintable(harness.values().join(' ')));
    QCOMPARE(harness.ui().txtStationID->text(), QStringLiteral("1"));
    QCOMPARE(harness.ui().txtSetID[0]->text(), QStringLiteral("1"));
}

QTEST_MAIN(TestCommissionWindow)
#include "tst_commissionwindow.moc"
