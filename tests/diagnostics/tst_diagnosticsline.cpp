// The window "通信诊断" over the master's record while it reads the simulated
// board over a pseudo-terminal: a few of the board's faults, read off the texts
// the window shows.
#include "diagnostics/DiagnosticsWindow.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"
#include "support/BoardSimProcess.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace envpanel;

using Texts = QList<QPair<QString, QString>>;

namespace {

// The simulated board with the worked example's readings and the given faults,
// and the transport opened on it: what went wrong, or nothing.
QString startLine(BoardSimProcess &board, SerialTransport &transport, const QStringList &faults)
{
    if (!board.start(QStringList{"--fixed", "0929,11D7,0064,01C2", "--line-model"} + faults))
        return board.errorString();
    transport.setDevicePath(board.devicePath());
    transport.setSettings(QStringLiteral("9600,N,8,1"));
    if (!transport.open())
        return transport.errorString();
    return {};
}

// The window over the master's record, told of every exchange and late reply.
void watch(DiagnosticsWindow &window, BoardMaster &master)
{
    window.setSource([&]() -> const LineRecord & { return master.record(); }, [&] { master.clearRecord(); });
    QObject::connect(&master, &BoardMaster::finished, &window, &DiagnosticsWindow::recordChanged);
    QObject::connect(&master, &BoardMaster::lateReply, &window, &DiagnosticsWindow::recordChanged);
}

// What the window shows beside name.
QString shownText(DiagnosticsWindow &window, const QString &name)
{
    QLabel *label = window.label(name);
    return label ? label->text() : QStringLiteral("(no label %1)").arg(name);
}

} // namespace

class TestDiagnosticsLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Exchange>(); }
    void faultsShown_data();
    void faultsShown();
    void allowanceFollowsTheBoard();
};

void TestDiagnosticsLine::faultsShown_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("requests");
    QTest::addColumn<Texts>("expected");

    // The board's reply to the read of four registers with the readings of the
    // worked example is 01 03 08 09 29 11 D7 00 64 01 C2 5B F2; --bad-crc
    // flips both checksum bytes.
    QTest::newRow("every 10th checksum, 100 reads")
        << QStringList{"--fault-every", "10", "--bad-crc"} << 100
        << Texts{{"请求总数", "100"}, {"成功次数", "90"}, {"成功占比", "90.0 %"}, {"校验错误次数", "10"},
                 {"校验错误占比", "10.0 %"}, {"无应答次数", "0"}, {"站号错误次数", "0"},
                 {"功能码或长度错误次数", "0"}, {"异常应答次数", "0"}, {"迟到应答次数", "0"},
                 {"被拒原因", "校验错误"}, {"被拒应答", "01 03 08 09 29 11 D7 00 64 01 C2 A4 0D"}};
    QTest::newRow("every 5th exception 2, 20 reads")
        << QStringList{"--fault-every", "5", "--exception", "2"} << 20
        << Texts{{"请求总数", "20"}, {"成功次数", "16"}, {"异常应答次数", "4"}, {"异常应答占比", "20.0 %"},
                 {"异常代码", "代码 2：4 次"}, {"被拒原因", "异常应答（代码 2）"},
                 {"被拒应答", "01 83 02 C0 F1"}};
    QTest::newRow("every 4th from station 2, 20 reads")
        << QStringList{"--fault-every", "4", "--wrong-address"} << 20
        << Texts{{"请求总数", "20"}, {"成功次数", "15"}, {"站号错误次数", "5"}, {"站号错误占比", "25.0 %"},
                 {"被拒原因", "站号错误"}};
    // 1200 ms is beyond the reply window, even grown to its longest (1 s):
    // silent, then late.
    QTest::newRow("every 4th 1200 ms late, 12 reads")
        << QStringList{"--fault-every", "4", "--delay", "1200"} << 12
        << Texts{{"请求总数", "12"}, {"成功次数", "9"}, {"无应答次数", "3"}, {"无应答占比", "25.0 %"},
                 {"迟到应答次数", "3"}, {"迟到应答占比", "25.0 %"}};
}

void TestDiagnosticsLine::faultsShown()
{
    QFETCH(QStringList, fault);
    QFETCH(int, requests);
    QFETCH(Texts, expected);

    BoardSimProcess board;
    SerialTransport transport;
    const QString failure = startLine(board, transport, fault);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    BoardMaster master(transport);
    DiagnosticsWindow window;
    watch(window, master);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // One after the other; a silent one's late reply is awaited before the next.
    QSignalSpy finished(&master, &BoardMaster::finished);
    QSignalSpy late(&master, &BoardMaster::lateReply);
    const Request request = makeRequest(RequestKind::Measurement, measurementHead(1, 3, 0, 4));
    for (int i = 0; i < requests; ++i) {
        master.submit(request);
        QVERIFY(finished.wait(5000));
        const auto e = finished.takeFirst().at(0).value<Exchange>();
        if (e.outcome == Outcome::Silent && late.isEmpty())
            QVERIFY(late.wait(5000));
        late.clear();
    }
    // The window shows it on its own clock.
    for (const auto &[name, shown] : expected)
        QTRY_COMPARE_WITH_TIMEOUT(shownText(window, name), shown, 3000);
}

// A board 70 ms late answers after the first reply window (50 ms beyond the
// wire times): that one ends silent and its answer is late, and the window's
// allowance grows to cover the board, which the window shows; the readings
// after it are taken.
void TestDiagnosticsLine::allowanceFollowsTheBoard()
{
    BoardSimProcess board;
    SerialTransport transport;
    const QString failure = startLine(board, transport, {"--delay", "70"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    BoardMaster master(transport);
    DiagnosticsWindow window;
    watch(window, master);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, QStringLiteral("应答时限")), QStringLiteral("50 ms"), 3000);

    const Request request = makeRequest(RequestKind::Measurement, measurementHead(1, 3, 0, 4));
    QSignalSpy finished(&master, &BoardMaster::finished);
    for (int i = 0; i < 6; ++i) {
        master.submit(request);
        QVERIFY(finished.wait(5000));
        // The next request waits while the line is held for a late answer.
        QTRY_VERIFY_WITH_TIMEOUT(!master.lineHeld(), 3000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, QStringLiteral("请求总数")), QStringLiteral("6"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, QStringLiteral("无应答次数")), QStringLiteral("1"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, QStringLiteral("迟到应答次数")), QStringLiteral("1"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(shownText(window, QStringLiteral("成功次数")), QStringLiteral("5"), 3000);
    // The board's answer: 70 ms, the silent interval before it and no less;
    // the allowance shown covers it.
    const QString shown = shownText(window, QStringLiteral("应答时限"));
    QVERIFY2(shown.endsWith(QStringLiteral(" ms")), qPrintable(shown));
    const int allowance = shown.chopped(3).toInt();
    QVERIFY2(allowance > 74 && allowance <= 1000, qPrintable(shown));
}

QTEST_MAIN(TestDiagnosticsLine)
#include "tst_diagnosticsline.moc"
