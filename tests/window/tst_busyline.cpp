// "读地址" and "执行" pressed while the window reads every 50 ms, against a board
// that answers late, byte by byte, or in two pieces: every press ends with the
// address boxes at the board's address, no box, log row or trend point shows a
// value the board did not send as a measurement, and no request goes out while
// a reply is due.
#include "support/AwkwardBoard.h"
#include "support/WindowHarness.h"
#include "trend/TrendAttacher.h"
#include "trend/TrendWindow.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace envpanel;

class TestBusyLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Reading>(); }
    void pressesWhileCycling_data();
    void pressesWhileCycling();
};

void TestBusyLine::pressesWhileCycling_data()
{
    QTest::addColumn<int>("manner");
    QTest::addColumn<int>("registers");
    for (int registers : {1, 4}) {
        QTest::addRow("30 ms late, %d register(s)", registers) << int(AwkwardBoard::Manner::Late) << registers;
        QTest::addRow("bytes 1 ms apart, %d register(s)", registers) << int(AwkwardBoard::Manner::Trickle) << registers;
        QTest::addRow("split at random, %d register(s)", registers) << int(AwkwardBoard::Manner::Split) << registers;
    }
}

void TestBusyLine::pressesWhileCycling()
{
    QFETCH(int, manner);
    QFETCH(int, registers);
    // The board's registers as the window shows them, worked out by hand.
    const QStringList boardTexts{QStringLiteral("23.45"), QStringLiteral("45.67"), QStringLiteral("100"),
                                 QStringLiteral("450")};

    WindowHarness fx;
    QVERIFY(fx.start());
    frmMain &window = fx.window();
    frmMainUi &ui = fx.ui();
    auto *trend = new TrendAttacher(window);
    QStringList notices;
    trend->setNoticeSink([&](const QString &text, const QString &) { notices << text; });
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("log.csv"));
    QVERIFY(trend->startLog(logPath));
    trend->showTrendWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    AwkwardBoard::Style style;
    style.manner = AwkwardBoard::Manner(manner);
    style.seed = unsigned(registers * 10 + manner);
    AwkwardBoard board(fx.com1().masterFd(), 1, style);

    // Every text a value box ever shows.
    QStringList falseTexts;
    for (int i = 0; i < 4; ++i) {
        connect(ui.txtValue[i], &QLineEdit::textChanged, this, [&, i](const QString &text) {
            if (text != boardTexts[i])
                falseTexts << QStringLiteral("box %1: %2").arg(i).arg(text);
        });
    }

    ui.txtDataLength->setText(QString::number(registers));
    fx.startCycle(50);
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[0]->text(), boardTexts[0], 3000);

    const auto boxesShow = [&](int address) {
        const QString text = QString::number(address);
        return QTest::qWaitFor([&] { return ui.txtSetID[0]->text() == text && ui.txtStationID->text() == text; },
                               1000);
    };
    // After a failed press the operator types the board's address in again.
    const auto resync = [&] {
        ui.txtSetID[0]->setText(QString::number(board.address()));
        ui.txtStationID->setText(QString::number(board.address()));
    };
    int wrongBoxes = 0, lostChanges = 0, dropped = 0;
    for (int press = 0; press < 30; ++press) {
        // The box is emptied so that the press shows when its reply is in.
        ui.txtSetID[0]->clear();
        ui.cmdReadAdd->click();
        if (!boxesShow(board.address())) {
            ++wrongBoxes;
            resync();
        }
    }
    for (int press = 0; press < 30; ++press) {
        const int from = board.address(), to = from == 1 ? 7 : 1;
        ui.txtSetID[0]->setText(QString::number(from));
        ui.txtSetID[1]->setText(QString::number(to));
        ui.cmdChangeID->click();
        if (!boxesShow(to)) {
            ++(board.address() == to ? lostChanges : dropped);
            resync();
        }
    }
    ui.cmdStopOnce->click();
    // The last poll's reply is still due.
    QSignalSpy handled(&window, &frmMain::replyHandled);
    handled.wait(300);

    qInfo("wrong address boxes %d, lost changes %d, changes not sent %d, false texts %d, requests while a reply "
          "was due %d of %d",
          wrongBoxes, lostChanges, dropped, int(falseTexts.size()), board.requestsWhileReplyDue(), board.requests());
    QVERIFY2(wrongBoxes == 0, qPrintable(QStringLiteral("%1 of 30 address reads left a wrong address").arg(wrongBoxes)));
    QVERIFY2(lostChanges == 0, qPrintable(QStringLiteral("%1 of 30 changes lost").arg(lostChanges)));
    QVERIFY2(dropped == 0, qPrintable(QStringLiteral("%1 of 30 changes never reached the board").arg(dropped)));
    QVERIFY2(falseTexts.isEmpty(), qPrintable(falseTexts.join(QStringLiteral("; "))));
    QVERIFY2(board.requestsWhileReplyDue() == 0,
             qPrintable(QStringLiteral("%1 of %2 requests went out while a reply was due")
                            .arg(board.requestsWhileReplyDue())
                            .arg(board.requests())));
    QVERIFY(board.measurementReplies() > 0);

    // The log's rows and the trend's points are the board's values.
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(rows.size() > 1);
    QStringList expectedTail = boardTexts.mid(0, registers);
    while (expectedTail.size() < 4)
        expectedTail << QString();
    for (const QString &row : rows.mid(1))
        QCOMPARE(row.section(QLatin1Char(','), 2), expectedTail.join(QLatin1Char(',')));
    TrendWindow *plots = trend->trendWindow();
    plots->refresh();
    for (int k = 0; k < 4; ++k) {
        for (QAbstractSeries *s : plots->plot(k)->chart()->series()) {
            auto *points = qobject_cast<QXYSeries *>(s);
            for (qsizetype p = 0; points && p < points->count(); ++p)
                QVERIFY2(k < registers && qFuzzyCompare(points->at(p).y(), boardTexts[k].toDouble()),
                         qPrintable(QStringLiteral("plot %1 shows %2").arg(k).arg(points->at(p).y())));
        }
    }
    QVERIFY(notices.isEmpty());
    QVERIFY(fx.messages().isEmpty());
}

QTEST_MAIN(TestBusyLine)
#include "tst_busyline.moc"
