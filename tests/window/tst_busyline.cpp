// "读地址" and "执行" pressed while the window reads every 50 ms, against a board
// that answers late, byte by byte, or in two pieces: every press ends with the
// address boxes at the board's address, no box, log row or trend point shows a
// value the board did not send as a measurement, and no request goes out while
// a reply is due.
#include "support/AwkwardBoard.h"
#include "support/BoardSimProcess.h"
#include "support/PtyBus.h"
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
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>

using namespace envpanel;

class TestBusyLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Reading>(); }
    void pressesWhileCycling_data();
    void pressesWhileCycling();
    void everyPressReachesTheLine_data();
    void everyPressReachesTheLine();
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

void TestBusyLine::everyPressReachesTheLine_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::newRow("board 40 ms late") << 40;
    QTest::newRow("board 60 ms late") << 60;
}

void TestBusyLine::everyPressReachesTheLine()
{
    // "读地址" pressed 20 times at random gaps of 50 to 400 ms while the window
    // reads every 50 ms, against a board on the line model that answers late.
    // A press reaches the line when its frame goes out while no reply is on
    // the wire: on a two-wire line anything else is garbled for the board.
    QFETCH(int, lateMs);
    BoardSimProcess sim;
    QVERIFY2(sim.start({"--line-model", "--changing", "--delay", QString::number(lateMs)}), qPrintable(sim.errorString()));
    PtyBus bus;
    QVERIFY(bus.attach(sim.devicePath()));
    QVERIFY(bus.start());
    WindowHarness fx;
    fx.linkPort(1, bus.devicePath());
    QVERIFY(fx.start());
    frmMainUi &ui = fx.ui();
    fx.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx.window()));
    ui.txtDataLength->setText(QStringLiteral("4"));
    fx.startCycle(50);
    QTRY_VERIFY_WITH_TIMEOUT(!ui.txtValue[0]->text().isEmpty(), 3000);

    // The operator's presses, each after a gap of its own.
    QRandomGenerator random{quint32(lateMs)};
    QTimer operatorHand;
    operatorHand.setSingleShot(true);
    int pressed = 0, disabled = 0;
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        disabled += !ui.cmdReadAdd->isEnabled();
        QTest::mouseClick(ui.cmdReadAdd, Qt::LeftButton);
        if (++pressed < 20)
            operatorHand.start(50 + int(random.bounded(351)));
    });
    operatorHand.start(50 + int(random.bounded(351)));
    QTRY_COMPARE_WITH_TIMEOUT(pressed, 20, 20 * 400 + 3000);
    QCOMPARE(disabled, 0);
    // The last press and the poll before it have had their turn.
    const QByteArray addressRead = QByteArray::fromHex("FA0300000001");
    QTRY_COMPARE_WITH_TIMEOUT(int(std::count_if(bus.requests().cbegin(), bus.requests().cend(),
                                                [&](const QByteArray &r) { return r.startsWith(addressRead); })),
                              20, 3000);
    ui.cmdStopOnce->click();

    // Each address read against the board's bytes around it: its own eight
    // bytes on the wire from the moment the bus took them, and each reply
    // from its first byte (its chunk's wire time before the chunk came) to
    // its last.
    const auto charUs = [](qsizetype bytes) { return qint64(bytes) * 10'000'000 / 9600; };
    QList<QPair<qint64, qint64>> replies;
    QList<qint64> presses;
    const QList<PtyBus::Traffic> traffic = bus.traffic();
    const auto t0 = traffic.isEmpty() ? std::chrono::steady_clock::now() : traffic.first().at;
    for (const PtyBus::Traffic &t : traffic) {
        const qint64 at = std::chrono::duration_cast<std::chrono::microseconds>(t.at - t0).count();
        if (t.fromMaster) {
            if (t.bytes.startsWith(addressRead))
                presses << at;
        } else if (!replies.isEmpty() && at - replies.last().second < charUs(2)) {
            replies.last().second = at;
        } else {
            replies.append({at - charUs(t.bytes.size()), at});
        }
    }
    int garbled = 0;
    for (const qint64 p : presses) {
        const qint64 end = p + charUs(8);
        garbled += std::any_of(replies.cbegin(), replies.cend(),
                               [&](const QPair<qint64, qint64> &r) { return p < r.second && r.first < end; });
    }
    QCOMPARE(presses.size(), 20);
    QVERIFY2(garbled == 0, qPrintable(QStringLiteral("%1 of 20 presses went out while a reply was on the wire").arg(garbled)));
}

QTEST_MAIN(TestBusyLine)
#include "tst_busyline.moc"
