// Single and cyclic reading driven by the real timer at short periods.
#include "support/WindowHarness.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <unistd.h>

using namespace envpanel;

namespace {

// Plays a board on a pseudo-terminal: answers every register read with the
// worked example's four registers (or its first register for a count of 1).
class FakeBoard : public QObject
{
public:
    // The notifier fires from the event loop, so the board answers only while a test waits or
    // processes events, never in the middle of a test's straight-line code.
    explicit FakeBoard(PseudoTerminal &pty)
        : m_pty(pty), m_notifier(pty.masterFd(), QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            m_pending += m_pty.readAvailable();
            // One read may bring part of a request or several at once. Whole eight-byte frames are
            // cut off the front and the rest waits in m_pending: 12 bytes give one answer and
            // leave 4.
            while (m_pending.size() >= 8) {
                const QByteArray request = m_pending.left(8);
                m_pending.remove(0, 8);
                ++requests;
                // Byte 5 is the low byte of the register count. Station, function and checksum are
                // not looked at, so any eight bytes get an answer from station 1. The first
                // register is hex 0929, which is 2345 and shows as 23.45.
                if (quint8(request[5]) == 1)
                    m_pty.write(QByteArray::fromHex("01030209297FCA"));
                else
                    m_pty.write(QByteArray::fromHex("010308092911D7006401C25BF2"));
                lastCount = quint8(request[5]);
            }
        });
    }
    int requests = 0;
    int lastCount = 0;

private:
    // Not owned: the terminal belongs to the fixture and must outlive this object.
    PseudoTerminal &m_pty;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

// Text that is not a number gives 0, which no counter test expects, so a spoilt label fails the
// comparison.
int counter(const QLabel *label)
{
    return label->text().toInt();
}

} // namespace

// The tests share one way of counting: lblCounter goes up with each request and lblErrCounter with
// each decoded reply, both starting from 1, so n exchanges show n + 1. Starting a cycle puts both
// back to 1, which is why tests that preset a label do so before or after startCycle() on purpose.
class TestPolling : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> m_fx;
    std::unique_ptr<FakeBoard> m_board;

    // Only presses the button; whether the period was accepted is for the caller to check. The
    // first request comes with a later tick, not with the click.
    void startCycle(const QString &period)
    {
        m_fx->ui().txtTimerSet->setText(period);
        QTest::mouseClick(m_fx->ui().cmdOneM, Qt::LeftButton);
    }
    // The spy is new on each call, so ticks before the call do not count. The wait runs the event
    // loop, which lets the window and the board exchange frames meanwhile. False after 5 seconds.
    bool waitTicks(int n)
    {
        QSignalSpy ticks(&m_fx->window().pollTimer(), &QTimer::timeout);
        return QTest::qWaitFor([&] { return ticks.count() >= n; }, 5000);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<WindowHarness>();
        QVERIFY(m_fx->start());
        m_board = std::make_unique<FakeBoard>(m_fx->com1());
    }
    void cleanup()
    {
        // The board goes first because its notifier watches a descriptor of the terminal that the
        // fixture destroys.
        m_board.reset();
        m_fx.reset();
    }

    void singleReadAdvancesTheCycleCounter()
    {
        auto &ui = m_fx->ui();
        QTest::mouseClick(ui.comDoOnce, Qt::LeftButton);
        // Compared at once, since the counter moves when the request is sent. The value and the
        // reply counter need the event loop and are waited for.
        QCOMPARE(ui.lblCounter->text(), QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[3]->text(), QStringLiteral("450"), 3000);
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("2"));
    }

    void period_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval"); // 0: rejected
        QTest::newRow("1000") << "1000" << 1000;
        QTest::newRow("50") << "50" << 50;
        QTest::newRow("60000") << "60000" << 60000;
        // The limits apply before rounding: 60000.9 is taken and becomes 60001, while 60001 typed
        // as such is refused, and 49.9 is refused although it would round to 50.
        QTest::newRow("60000.9 rounds to nearest") << "60000.9" << 60001;
        QTest::newRow("50.5 to the even neighbour") << "50.5" << 50;
        QTest::newRow("abc") << "abc" << 0;
        QTest::newRow("49.9") << "49.9" << 0;
        QTest::newRow("60001") << "60001" << 0;
    }
    void period()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        auto &ui = m_fx->ui();
        QTimer &timer = m_fx->window().pollTimer();
        // A new window already shows 1, so another number is needed to make the reset visible.
        ui.lblCounter->setText(QStringLiteral("7"));
        ui.lblErrCounter->setText(QStringLiteral("7"));
        startCycle(text);
        // Counters are reset whether or not the period is taken.
        QCOMPARE(ui.lblCounter->text(), QStringLiteral("1"));
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("1"));
        QCOMPARE(m_fx->window().recvCount(), 1);
        if (interval == 0) {
            QCOMPARE(m_fx->messageTexts(), QStringList{QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!")});
            QVERIFY(!timer.isActive());
        } else {
            QVERIFY(m_fx->messages().isEmpty());
            QVERIFY(timer.isActive());
            QCOMPARE(timer.interval(), interval);
        }
    }

    void rejectedPeriodKeepsTheRunningCycle()
    {
        startCycle(QStringLiteral("50"));
        // The refused text must neither stop the timer nor change its interval of 50.
        startCycle(QStringLiteral("abc"));
        QVERIFY(m_fx->window().pollTimer().isActive());
        QCOMPARE(m_fx->window().pollTimer().interval(), 50);
    }

    void cycleUntilStopped()
    {
        auto &ui = m_fx->ui();
        startCycle(QStringLiteral("50"));
        // A counter of 6 means that at least five requests went out.
        QTRY_VERIFY_WITH_TIMEOUT(counter(ui.lblCounter) >= 6, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[0]->text(), QStringLiteral("23.45"), 3000);
        QTest::mouseClick(ui.cmdStopOnce, Qt::LeftButton);
        QVERIFY(!m_fx->window().pollTimer().isActive());
        // Every request sent got its reply decoded.
        QTRY_COMPARE_WITH_TIMEOUT(counter(ui.lblErrCounter), counter(ui.lblCounter), 3000);
        // The counter began at 1, so a label of 7 stands for 6 requests. The wait above comes
        // first so that the board has seen the last one.
        QCOMPARE(m_board->requests, counter(ui.lblCounter) - 1);
    }

    void tickRepairsTheCountField()
    {
        startCycle(QStringLiteral("50"));
        // Emptied while the cycle runs: the next tick writes 1 back into the field and asks the
        // board for one register, which lastCount confirms from the board's side.
        m_fx->ui().txtDataLength->setText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->ui().txtDataLength->text(), QStringLiteral("1"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_board->lastCount, 1, 3000);
    }

    void counterWraps_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("65536 wraps") << "65536" << "1";
        QTest::newRow("65535 does not") << "65535" << "65536";
    }
    void counterWraps()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        startCycle(QStringLiteral("50"));
        // Set after the start, which would otherwise reset it to 1. A single tick then takes 65535
        // to 65536, or 65536 to 1.
        m_fx->ui().lblCounter->setText(before);
        QVERIFY(waitTicks(1));
        QCOMPARE(m_fx->ui().lblCounter->text(), after);
    }

    // Closing the port pauses the cycle; the open button does not end the
    // pause, "循环" or a port choice does.
    void pausedByAClosedPort()
    {
        auto &ui = m_fx->ui();
        frmMain &w = m_fx->window();
        startCycle(QStringLiteral("50"));
        QVERIFY(waitTicks(2));
        QTest::mouseClick(ui.Command1, Qt::LeftButton);
        // Closing the port does not clear the flag by itself; a tick that finds the port closed
        // does, hence the wait. The timer keeps running through the pause, so waitTicks() still
        // works below.
        QTRY_VERIFY_WITH_TIMEOUT(!w.commReady(), 3000);
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.imgNotConnected));
        QVERIFY(w.pollTimer().isActive());

        QTest::mouseClick(ui.cmdCom, Qt::LeftButton);
        QVERIFY(w.serialControl().portOpen());
        const QString counterWhilePaused = ui.lblCounter->text();
        const int requestsWhilePaused = m_board->requests;
        QVERIFY(waitTicks(3));
        QCOMPARE(ui.lblCounter->text(), counterWhilePaused);
        QCOMPARE(m_board->requests, requestsWhilePaused);

        startCycle(QStringLiteral("50"));
        // The restart put the counter back to 1, so 3 means two new requests.
        QTRY_VERIFY_WITH_TIMEOUT(counter(ui.lblCounter) >= 3, 3000);
        QVERIFY(w.commReady());
    }

    void pauseEndsWithAPortChoice()
    {
        auto &ui = m_fx->ui();
        frmMain &w = m_fx->window();
        startCycle(QStringLiteral("50"));
        QTest::mouseClick(ui.Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.commReady(), 3000);
        ui.Combo1->setCurrentIndex(0);
        // Qt emits activated for a user's choice and not for setCurrentIndex(), so the test emits
        // it itself.
        emit ui.Combo1->activated(0);
        QVERIFY(w.commReady());
        const int requests = m_board->requests;
        QTRY_VERIFY_WITH_TIMEOUT(m_board->requests > requests, 3000);
    }

    void startWithThePortClosed()
    {
        frmMain &w = m_fx->window();
        QTest::mouseClick(m_fx->ui().Command1, Qt::LeftButton);
        startCycle(QStringLiteral("50"));
        // Starting sets the flag without looking at the port, and the first tick then clears it.
        QVERIFY(w.commReady());
        QTRY_VERIFY_WITH_TIMEOUT(!w.commReady(), 3000);
        // That one tick moved the counter from 1 to 2 before the pause began; paused ticks leave
        // it alone.
        QCOMPARE(m_fx->ui().lblCounter->text(), QStringLiteral("2"));
    }

    void stopLetsTheReplyInFlightBeDecoded()
    {
        auto &ui = m_fx->ui();
        m_board.reset(); // the test answers by hand
        startCycle(QStringLiteral("50"));
        // Waits for the whole request, so that a reply is really due when the cycle is stopped.
        QCOMPARE(WindowHarness::readBytes(m_fx->com1(), 8).size(), 8);
        QTest::mouseClick(ui.cmdStopOnce, Qt::LeftButton);
        QVERIFY(m_fx->reply(QByteArray::fromHex("010308092911D7006401C25BF2")));
        QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("45.67"));
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("2"));
    }

    // A tick whose field fails its check stops cyclic reading before its box
    // shows: no second box follows, and after the correction "循环" runs again.
    void tickWithABadFieldStopsTheCycle_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("station emptied") << "txtStationID" << "" << "你输入的设备地址格式有误!";
        QTest::newRow("function x") << "txtFunID" << "x" << "你输入的功能码格式有误!";
        QTest::newRow("start x") << "txtStartID" << "x" << "你输入的起始地址格式有误!";
        QTest::newRow("count 11") << "txtDataLength" << "11" << "你输入的数据长度格式有误,正确的值应该为1-10!";
    }
    void tickWithABadFieldStopsTheCycle()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto &ui = m_fx->ui();
        frmMain &w = m_fx->window();
        auto *box = w.findChild<QLineEdit *>(field);
        QVERIFY(box);
        const QString good = box->text();
        // Starts as true so that the check below can pass only if the sink ran and saw the timer
        // stopped.
        bool cyclingWhileShown = true;
        // Replaces the fixture's own sink, so it has to record the message itself for
        // messageTexts() to work.
        w.setMessageSink([&](const frmMain::Message &m) {
            m_fx->messages().append(m);
            cyclingWhileShown = w.pollTimer().isActive();
        });
        startCycle(QStringLiteral("50"));
        QVERIFY(waitTicks(1));
        box->setText(text);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->messages().size(), 1, 3000);
        QCOMPARE(m_fx->messageTexts(), QStringList{message});
        QVERIFY(!cyclingWhileShown);
        QVERIFY(!w.pollTimer().isActive());

        box->setText(good);
        // Taken before the restart, so that only requests of the new cycle count towards the two
        // awaited.
        const int requests = m_board->requests;
        startCycle(QStringLiteral("50"));
        QTRY_VERIFY_WITH_TIMEOUT(m_board->requests >= requests + 2, 3000);
        QTest::mouseClick(ui.cmdStopOnce, Qt::LeftButton);
        QVERIFY(!w.pollTimer().isActive());
        QCOMPARE(m_fx->messages().size(), 1);
    }

    // A tick that comes while a message box is open does nothing; the cycle
    // goes on once the box is closed.
    void ticksDoNotStackMessageBoxes()
    {
        auto &ui = m_fx->ui();
        frmMain &w = m_fx->window();
        int ticksWhileOpen = 0;
        QString counterWhileOpen;
        w.setMessageSink([&](const frmMain::Message &m) {
            m_fx->messages().append(m);
            // Only the first message holds the test up; a further one would just be recorded and
            // would break the comparison with a single text.
            if (m_fx->messages().size() == 1) {
                // Keep the box "open" for three ticks, as an operator would.
                const QString before = ui.lblCounter->text();
                // Waiting inside the sink runs a nested event loop, as a modal box does, so the
                // timer keeps firing while the window is still busy with its message.
                QSignalSpy ticks(&w.pollTimer(), &QTimer::timeout);
                (void)QTest::qWaitFor([&] { return ticks.count() >= 3; }, 5000);
                ticksWhileOpen = int(ticks.count());
                counterWhileOpen = ui.lblCounter->text() == before ? QStringLiteral("unchanged") : ui.lblCounter->text();
                // Corrected before the box "closes", or the next tick would find the bad station
                // and raise a message of its own.
                ui.txtStationID->setText(QStringLiteral("1"));
            }
        });
        startCycle(QStringLiteral("50"));
        QVERIFY(waitTicks(1));
        // The single read by button finds a bad station while the cycle runs.
        ui.txtStationID->setText(QStringLiteral("abc"));
        // Returns after the sink has finished its three ticks, so the results can be compared
        // straight away.
        QTest::mouseClick(ui.comDoOnce, Qt::LeftButton);
        QCOMPARE(ticksWhileOpen, 3);
        QCOMPARE(counterWhileOpen, QStringLiteral("unchanged"));
        QCOMPARE(m_fx->messageTexts(), QStringList{QStringLiteral("你输入的设备地址格式有误!")});
        // Two more counts from here show that the cycle survived the box without being started
        // again.
        const int after = counter(ui.lblCounter);
        QTRY_VERIFY_WITH_TIMEOUT(counter(ui.lblCounter) >= after + 2, 3000);
    }
};

QTEST_MAIN(TestPolling)
#include "tst_polling.moc"
