// What the line brings after a request, as the window meets it over a
// pseudo-terminal: only the reply asked for may change a value box, an address
// box or the lamp. Frames are hand-computed.
#include "support/WindowHarness.h"
#include "board/Reading.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace envpanel;

namespace {

enum class Ask { Nothing, Read, AddressRead, AddressChange };

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QList<QByteArray> singleBytes(const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    for (char c : bytes)
        chunks << QByteArray(1, c);
    return chunks;
}

} // namespace

Q_DECLARE_METATYPE(Ask)

class TestReplyStream : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> m_fx;

    void ask(Ask request)
    {
        auto &ui = m_fx->ui();
        switch (request) {
        case Ask::Nothing: return;
        case Ask::Read: ui.comDoOnce->click(); break;
        case Ask::AddressRead: ui.cmdReadAdd->click(); break;
        case Ask::AddressChange:
            ui.txtSetID[1]->setText(QStringLiteral("12"));
            ui.cmdChangeID->click();
            break;
        }
        QCOMPARE(m_fx->readFrame(8).size(), 8);
    }

private slots:
    void initTestCase() { qRegisterMetaType<envpanel::Reading>(); }
    void init()
    {
        m_fx = std::make_unique<WindowHarness>();
        QVERIFY(m_fx->start());
        QVERIFY(m_fx->window().serialControl().portOpen());
        // The test plays the board between its own steps, as fast as a loaded
        // machine lets it: a reply window that holds that, and still ends an
        // unanswered request before the next one goes out.
        m_fx->window().serialControl().master().setPolicy({.timeoutMs = 300});
    }
    void cleanup() { m_fx.reset(); }

    void stream_data()
    {
        QTest::addColumn<Ask>("previous"); // a request whose reply has not come yet
        QTest::addColumn<Ask>("request");
        QTest::addColumn<QList<QByteArray>>("chunks"); // written one after another
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("address"); // txtSetID(0) and txtStationID
        QTest::addColumn<bool>("green");
        QTest::addColumn<int>("readings");

        const QByteArray reply = hex("010308092911D7006401C25BF2");
        const QStringList measured{"23.45", "45.67", "100", "450"};
        const QStringList untouched{"0", "0", "0", "0"};

        QTest::newRow("reply split into single bytes")
            << Ask::Nothing << Ask::Read << singleBytes(reply) << measured << "1" << true << 1;
        QTest::newRow("two replies glued")
            << Ask::Nothing << Ask::Read << QList<QByteArray>{reply + hex("0103084E20000500000000FDA9")}
            << measured << "1" << true << 1;
        QTest::newRow("stray byte before the reply")
            << Ask::Nothing << Ask::Read << QList<QByteArray>{hex("00") + reply} << measured << "1" << true << 1;
        QTest::newRow("byte count 4 to a read of 4, checksum holds")
            << Ask::Nothing << Ask::Read << QList<QByteArray>{hex("010304092911D76469")} << untouched << "1"
            << false << 0;
        QTest::newRow("address-read reply under a measurement read")
            << Ask::Nothing << Ask::Read << QList<QByteArray>{hex("01030200017984")} << untouched << "1" << false
            << 0;
        QTest::newRow("late address-read reply, then the reply")
            << Ask::AddressRead << Ask::Read << QList<QByteArray>{hex("07030200077186"), reply} << measured << "1"
            << true << 1;
        QTest::newRow("late reply of the read, under an address read")
            << Ask::Read << Ask::AddressRead << QList<QByteArray>{reply} << untouched << "1" << false << 0;
        QTest::newRow("noise after the accepted reply")
            << Ask::Nothing << Ask::Read << QList<QByteArray>{reply, hex("0103044E2000052CD2"), hex("07030200077186")}
            << measured << "1" << true << 1;
        QTest::newRow("address read, noise after it")
            << Ask::Nothing << Ask::AddressRead
            << QList<QByteArray>{hex("07030200077186"), hex("05030200058987"), hex("00")} << untouched << "7"
            << true << 0;
        // Only the address at 0 is read; the register may hold anything.
        QTest::newRow("address read, board 9 with register 10")
            << Ask::Nothing << Ask::AddressRead << QList<QByteArray>{hex("090302000AD982")} << untouched << "9"
            << true << 0;
        QTest::newRow("address read in single bytes")
            << Ask::Nothing << Ask::AddressRead << singleBytes(hex("07030200077186")) << untouched << "7" << true
            << 0;
        QTest::newRow("address change, the standard echo")
            << Ask::Nothing << Ask::AddressChange << QList<QByteArray>{hex("01060B00000C8BEB")} << untouched
            << "12" << true << 0;
        QTest::newRow("address change, the board's answer after a late reading")
            << Ask::Read << Ask::AddressChange << QList<QByteArray>{reply + hex("01060B0CE6EC")} << untouched << "12"
            << true << 0;
        QTest::newRow("nothing asked")
            << Ask::Nothing << Ask::Nothing << QList<QByteArray>{hex("07030200077186"), reply} << untouched << "1"
            << false << 0;
    }

    void stream()
    {
        QFETCH(Ask, previous);
        QFETCH(Ask, request);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, values);
        QFETCH(QString, address);
        QFETCH(bool, green);
        QFETCH(int, readings);

        frmMain &w = m_fx->window();
        auto &ui = m_fx->ui();
        ask(previous);
        ask(request);
        // Red, so that green would show; the port reopened behind the buttons' back.
        ui.Command1->click();
        QVERIFY(w.serialControl().setPortOpen(true));
        QWidget *lampBefore = m_fx->lampOnTop();
        QCOMPARE(lampBefore, static_cast<QWidget *>(ui.imgNotConnected));

        QSignalSpy taken(&w, &frmMain::readingAccepted);
        // Every byte written is either shown by an event or buffered below the
        // threshold, where no event is due for it.
        qsizetype shown = 0;
        connect(&w, &frmMain::replyHandled, this, [&] { shown += ui.txtState->toPlainText().size() / 3; });
        qsizetype written = 0;
        for (const QByteArray &chunk : chunks) {
            QVERIFY(m_fx->com1().write(chunk));
            written += chunk.size();
            const envpanel::MSComm &line = w.serialControl();
            QTRY_VERIFY_WITH_TIMEOUT(shown + line.inBufferCount() == written
                                         && line.inBufferCount() < line.rThreshold(), 3000);
        }
        disconnect(&w, &frmMain::replyHandled, this, nullptr);

        for (int i = 0; i < 4; ++i)
            QCOMPARE(ui.txtValue[i]->text(), values[i]);
        QCOMPARE(ui.txtSetID[0]->text(), address);
        QCOMPARE(ui.txtStationID->text(), address);
        QCOMPARE(m_fx->lampOnTop(), green ? static_cast<QWidget *>(ui.imgConnected) : lampBefore);
        QCOMPARE(taken.count(), readings);
        QVERIFY(m_fx->messages().isEmpty());
    }
};

QTEST_MAIN(TestReplyStream)
#include "tst_replystream.moc"
