// The window against the simulated board and against libmodbus as an
// independent slave, each on a pseudo-terminal behind COM1.
#include "support/LibmodbusSlave.h"
#include "support/PtyBridge.h"
#include "support/PymodbusSlave.h"
#include "support/WindowHarness.h"
#include "board/Reading.h"
#include "link/BoardMaster.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace envpanel;

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> m_fx;

    bool startWithBoard(const QStringList &arguments)
    {
        if (!m_fx->startBoard(arguments)) {
            qWarning() << m_fx->board().errorString();
            return false;
        }
        return m_fx->start() && m_fx->window().serialControl().portOpen();
    }

private slots:
    void init() { m_fx = std::make_unique<WindowHarness>(); }
    void cleanup() { m_fx.reset(); }

    // The five requests, one after another, as a technician commissions a board.
    void commissioning()
    {
        QVERIFY(startWithBoard({"--address", "7", "--fixed", "0929,11D7,0064,01C2"}));
        auto &ui = m_fx->ui();
        frmMain &w = m_fx->window();

        // The board does not answer at 1: nothing comes back, the lamp stays yellow.
        ui.comDoOnce->click();
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.ImgYellow));

        QVERIFY(m_fx->clickAndWait(ui.cmdReadAdd));
        QCOMPARE(ui.txtSetID[0]->text(), QStringLiteral("7"));
        QCOMPARE(ui.txtStationID->text(), QStringLiteral("7"));
        QCOMPARE(ui.txtState->toPlainText(), QStringLiteral(" 07 03 02 00 07 71 86"));

        QVERIFY(m_fx->clickAndWait(ui.comDoOnce));
        QCOMPARE(m_fx->values(), (QStringList{"23.45", "45.67", "100", "450"}));
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.imgConnected));

        ui.txtSetID[1]->setText(QStringLiteral("9"));
        QVERIFY(m_fx->clickAndWait(ui.cmdChangeID));
        QCOMPARE(ui.txtSetID[0]->text(), QStringLiteral("9"));
        QCOMPARE(ui.txtStationID->text(), QStringLiteral("9"));
        // The six bytes of the board's answer, shown as they came: from the old
        // address, carrying the new one.
        QCOMPARE(ui.txtState->toPlainText(), QStringLiteral(" 07 06 0B 09 26 67"));

        for (QLineEdit *box : ui.txtValue)
            box->setText(QStringLiteral("0"));
        QVERIFY(m_fx->clickAndWait(ui.comDoOnce));
        QCOMPARE(m_fx->values(), (QStringList{"23.45", "45.67", "100", "450"}));

        QVERIFY(m_fx->clickAndWait(ui.Command2));
        // The board's eleven characters of model and version, from index 3 on.
        QCOMPARE(ui.TXTtype->text(), QStringLiteral("EPB-4 V1.03"));
        QCOMPARE(ui.txtState->toPlainText(),
                 QStringLiteral(" 09 26 0B 45 50 42 2D 34 20 56 31 2E 30 33 9D 54"));

        QSignalSpy handled(&w, &frmMain::replyHandled);
        w.ModbusSetReg(9, 0, 0, 255, 0);
        QVERIFY(handled.wait(3000));
        QCOMPARE(ui.txtCommand->toPlainText(), QStringLiteral("09 05 00 00 FF 00 8D 72 "));
        // The board echoes the coil write.
        QCOMPARE(ui.txtState->toPlainText(), QStringLiteral(" 09 05 00 00 FF 00 8D 72"));
        QVERIFY(m_fx->messages().isEmpty());
    }

    // The address buttons pressed again and again while cyclic reading runs at
    // 50 ms against a board that takes the bytes' time on the wire: the address
    // boxes never show another address than the board's, no request goes to an
    // address nobody typed (250 is the address read's), and readings go on.
    void addressButtonsDuringCyclicReading_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("读地址") << "cmdReadAdd";
        QTest::newRow("执行") << "cmdChangeID";
    }
    void addressButtonsDuringCyclicReading()
    {
        qRegisterMetaType<envpanel::Reading>();
        QFETCH(QString, button);
        QVERIFY(startWithBoard({"--line-model"}));
        frmMain &w = m_fx->window();
        auto &ui = m_fx->ui();
        auto *press = w.findChild<QPushButton *>(button);
        QVERIFY(press);

        QStringList foreign;
        const auto watchAddress = [&](const QString &text) {
            if (text != QLatin1String("1"))
                foreign << QStringLiteral("address box %1").arg(text);
        };
        connect(ui.txtSetID[0], &QLineEdit::textChanged, this, watchAddress);
        connect(ui.txtStationID, &QLineEdit::textChanged, this, watchAddress);
        connect(ui.txtCommand, &QPlainTextEdit::textChanged, this, [&] {
            const QString to = ui.txtCommand->toPlainText().left(2);
            if (to != QLatin1String("01") && to != QLatin1String("FA"))
                foreign << QStringLiteral("request to %1").arg(to);
        });

        QSignalSpy readings(&w, &frmMain::readingAccepted);
        QSignalSpy ticks(&w.pollTimer(), &QTimer::timeout);
        ui.txtTimerSet->setText(QStringLiteral("50"));
        ui.cmdOneM->click();
        for (int i = 0; i < 30; ++i) {
            // Each press at another moment of the cycle: before, during and after
            // the reading's reply on the wire.
            QVERIFY(ticks.wait(3000));
            QTimer::singleShot((i * 7) % 45, press, &QPushButton::click);
            const qsizetype before = readings.count();
            QTRY_VERIFY2_WITH_TIMEOUT(readings.count() > before,
                                      qPrintable(QStringLiteral("no reading after press %1").arg(i + 1)), 3000);
        }
        const qsizetype pressed = readings.count();
        QTRY_VERIFY_WITH_TIMEOUT(readings.count() >= pressed + 3, 3000);
        ui.cmdStopOnce->click();

        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral("; "))));
        QCOMPARE(ui.txtSetID[0]->text(), QStringLiteral("1"));
        QCOMPARE(ui.txtStationID->text(), QStringLiteral("1"));
        for (const QList<QVariant> &reading : std::as_const(readings))
            QCOMPARE(int(reading[0].value<envpanel::Reading>().station), 1);
        QVERIFY(m_fx->messages().isEmpty());
    }

    // A reply that fails its checksum is counted and shown, never decoded.
    void boardWithBadChecksums()
    {
        QVERIFY(startWithBoard({"--fixed", "0929,11D7,0064,01C2", "--bad-crc"}));
        auto &ui = m_fx->ui();
        QVERIFY(m_fx->clickAndWait(ui.comDoOnce));
        QCOMPARE(m_fx->values(), (QStringList{"0", "0", "0", "0"}));
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("2"));
        QCOMPARE(ui.txtState->toPlainText().size(), 39);
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.ImgYellow));
    }

    // 执行 against slaves that answer the change with the standard echo: the
    // address boxes show the address the echo names, 串口接收数据 the echo as
    // it came, and 读数据 at the new address finds the slave only where it moved.
    void addressChangeAnsweredWithTheEcho_data()
    {
        QTest::addColumn<QString>("slave");
        QTest::addColumn<bool>("moves");
        QTest::newRow("simulated board") << "board" << true;
        QTest::newRow("pymodbus, moves") << "pymodbus" << true;
        QTest::newRow("pymodbus, stays") << "pymodbus" << false;
    }
    void addressChangeAnsweredWithTheEcho()
    {
        QFETCH(QString, slave);
        QFETCH(bool, moves);
        PymodbusSlave pymodbus;
        if (slave == QLatin1String("board")) {
            QVERIFY(startWithBoard({"--standard-echo", "--fixed", "0929,11D7,0064,01C2"}));
        } else {
            if (!PymodbusSlave::available())
                QSKIP("Debian's python3-pymodbus is not installed");
            QVERIFY2(pymodbus.start(1, moves), qPrintable(pymodbus.errorString()));
            m_fx->linkPort(1, pymodbus.devicePath());
            QVERIFY(m_fx->start());
            QVERIFY(m_fx->window().serialControl().portOpen());
        }
        auto &ui = m_fx->ui();
        ui.txtSetID[0]->setText(QStringLiteral("1"));
        ui.txtSetID[1]->setText(QStringLiteral("7"));
        QVERIFY(m_fx->clickAndWait(ui.cmdChangeID));
        QTRY_COMPARE(ui.txtState->toPlainText(), QStringLiteral(" 01 06 0B 00 00 07 CA 2C"));
        QCOMPARE(ui.txtSetID[0]->text(), QStringLiteral("7"));
        QCOMPARE(ui.txtStationID->text(), QStringLiteral("7"));
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.imgConnected));

        for (QLineEdit *box : ui.txtValue)
            box->clear();
        QSignalSpy ended(&m_fx->window().serialControl().master(), &BoardMaster::finished);
        ui.comDoOnce->click();
        QVERIFY(ended.wait(3000));
        if (moves) {
            QCOMPARE(m_fx->values(), (QStringList{"23.45", "45.67", "100", "450"}));
            QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.imgConnected));
        } else {
            QCOMPARE(m_fx->values(), (QStringList{"", "", "", ""}));
            QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(ui.ImgYellow));
        }
        QVERIFY(m_fx->messages().isEmpty());
    }

    // A thousand reads in a row from an independent slave, each answered and decoded.
    void thousandReadsFromLibmodbus()
    {
        PtyBridge bridge;
        QVERIFY(bridge.isValid());
        LibmodbusSlave slave(1, 10);
        slave.setHoldingRegisters(0, {0x0929, 0x11D7, 0x0064, 0x01C2});
        QVERIFY2(slave.start(bridge.peerPath()), qPrintable(slave.errorString()));
        m_fx->linkPort(1, bridge.devicePath());
        QVERIFY(m_fx->start());
        QVERIFY(m_fx->window().serialControl().portOpen());

        auto &ui = m_fx->ui();
        int decoded = 0;
        for (int i = 0; i < 1000; ++i) {
            ui.txtValue[0]->setText(QString());
            if (!m_fx->clickAndWait(ui.comDoOnce))
                break;
            if (m_fx->values() == QStringList{"23.45", "45.67", "100", "450"})
                ++decoded;
        }
        QCOMPARE(decoded, 1000);
        QCOMPARE(slave.repliesSent(), 1000);
        QCOMPARE(ui.lblCounter->text(), QStringLiteral("1001"));
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("1001"));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
