// Requests as the operator sends them and replies as the board gives them, over
// a pseudo-terminal that plays the board.
#include "support/WindowHarness.h"
#include "board/Reading.h"
#include "ui/LampImage.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace envpanel;

namespace {

// The request kinds a data row can name. run() turns the value into a click or a call, so a table
// row stays plain data and one test body serves the different requests.
enum class Action { SingleRead, AddressChange, AddressRead, DeviceInfo, CoilWrite };

// What the operator has typed, kept as text so that a row can hold faulty input such as "abc" or
// an empty box. The defaults form a valid read, 01 03 00 00 00 04 plus checksum, so a row changes
// just the box it is about.
struct Fields {
    QString station = QStringLiteral("1");
    QString function = QStringLiteral("3");
    QString start = QStringLiteral("0");
    QString count = QStringLiteral("4");
    QString present = QStringLiteral("1");
    QString next = QStringLiteral("1");
};

} // namespace

// QTest keeps column values in QVariant, which needs the type known to the meta-object system. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestRequests : public QObject
{
    Q_OBJECT

private:
    // Built anew by init() and dropped by cleanup(), which QTest runs around every data row. Box
    // contents, reply mode and unread bytes therefore cannot pass from one row to the next.
    std::unique_ptr<WindowHarness> m_fx;

    // Sets all six input boxes, including those the request under test does not use, so that a row
    // depends on its Fields and not on what the window shows at start-up.
    void fill(const Fields &f)
    {
        auto &ui = m_fx->ui();
        ui.txtStationID->setText(f.station);
        ui.txtFunID->setText(f.function);
        ui.txtStartID->setText(f.start);
        ui.txtDataLength->setText(f.count);
        ui.txtSetID[0]->setText(f.present);
        ui.txtSetID[1]->setText(f.next);
    }

    // Triggers the request and nothing more. A caller that expects a frame must take it from the
    // line with readFrame(8) afterwards; the rejected-input rows expect none.
    void run(Action action)
    {
        auto &ui = m_fx->ui();
        switch (action) {
        case Action::SingleRead: QTest::mouseClick(ui.comDoOnce, Qt::LeftButton); break;
        case Action::AddressChange: QTest::mouseClick(ui.cmdChangeID, Qt::LeftButton); break;
        case Action::AddressRead: QTest::mouseClick(ui.cmdReadAdd, Qt::LeftButton); break;
        // The device-information button lies outside its frame's visible part.
        case Action::DeviceInfo: ui.Command2->click(); break;
        // Called directly on the window, not through a button. The arguments 1, 0, 0, 255, 0
        // appear in the frame as 01, then 00 00 FF 00 behind the function code 05.
        case Action::CoilWrite: m_fx->window().ModbusSetReg(1, 0, 0, 255, 0); break;
        }
    }

private slots:
    // Checks the port as well as the start, because the tests below send at once. A failure here
    // makes QTest skip the test body for that row instead of reporting misleading mismatches.
    void init()
    {
        m_fx = std::make_unique<WindowHarness>();
        QVERIFY(m_fx->start());
        QVERIFY(m_fx->window().serialControl().portOpen());
    }
    // QTest calls this even after a failed check, so a test that returns early still gives up its
    // window and its line.
    void cleanup() { m_fx.reset(); }

    void publicChecksum_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("j");
        QTest::addColumn<int>("hiByte");
        QTest::addColumn<int>("loByte");
        // j is the index of the last byte covered, not a length: 5 covers six bytes. HiByte is the
        // checksum byte sent first, as the read frame 01 03 00 00 00 04 44 09 in requests_data()
        // shows.
        QTest::newRow("01 03 00 00 00 04") << QByteArray::fromHex("010300000004") << 5 << 0x44 << 0x09;
        QTest::newRow("FA 03 00 00 00 01") << QByteArray::fromHex("FA0300000001") << 5 << 0x91 << 0x81;
        // Two more bytes follow index 5, yet the result is 44 3A, the checksum of the plain
        // six-byte read for station 2.
        QTest::newRow("bytes after j are left out") << QByteArray::fromHex("0203000000047777") << 5 << 0x44 << 0x3A;
        // With no byte covered the checksum keeps its starting value FF FF.
        QTest::newRow("j = -1 covers nothing") << QByteArray::fromHex("010300000004") << -1 << 0xFF << 0xFF;
    }
    void publicChecksum()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, j);
        QFETCH(int, hiByte);
        QFETCH(int, loByte);
        frmMain &w = m_fx->window();
        // Crc16 gives its result through the members HiByte and LoByte, so they have to be read
        // before another request computes a checksum over them.
        w.Crc16(frame, std::int16_t(j));
        // HiByte is an optional. Comparing it with a filled optional makes an unset value fail the
        // check without being dereferenced.
        QCOMPARE(w.HiByte, std::optional<std::int32_t>(hiByte));
        QCOMPARE(int(w.LoByte), loByte);
        // A value below 10 hex must keep its leading zero, since the frame texts rely on two
        // digits per byte.
        QCOMPARE(w.FormatHex(std::uint8_t(0x0A)), QStringLiteral("0A"));
    }

    // Each request kind: the bytes on the line, the text shown, what it awaits.
    void requests_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Fields>("fields");
        // An empty frame means the row does not spell out the bytes; requests() then checks the
        // one byte that matters to the row.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyMode");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("lamp");

        Fields f;
        // The threshold is the length of the expected reply: address, function, byte count, two
        // bytes per register and two checksum bytes. Four registers give 3 + 8 + 2 = 13.
        QTest::newRow("read, start-up fields") << Action::SingleRead << f << QByteArray::fromHex("0103000000044409") << 1 << 13 << "ImgYellow";
        f.station = "2";
        QTest::newRow("read, station 2") << Action::SingleRead << f << QByteArray::fromHex("020300000004443A") << 1 << 13 << "ImgYellow";
        f.station = "2.7";
        // A measurement read cuts the fraction off: both 2.7 and 2.5 go out as station 2. The
        // device-information rows below expect 2.7 to become 3, so the two requests must not share
        // one conversion.
        QTest::newRow("read, station 2.7 rounds down") << Action::SingleRead << f << QByteArray::fromHex("020300000004443A") << 1 << 13 << "ImgYellow";
        f.station = "2.5";
        QTest::newRow("read, station 2.5") << Action::SingleRead << f << QByteArray::fromHex("020300000004443A") << 1 << 13 << "ImgYellow";
        f = Fields();
        f.count = "10";
        // Ten registers is the largest count accepted: 5 + 2 * 10 = 25 bytes to wait for. The
        // one-register row is the other end, 5 + 2 = 7.
        QTest::newRow("read, ten registers") << Action::SingleRead << f << QByteArray() << 1 << 25 << "ImgYellow";
        f.count = "1";
        QTest::newRow("read, one register") << Action::SingleRead << f << QByteArray() << 1 << 7 << "ImgYellow";
        f = Fields();
        f.next = "2";
        // The present address 1 leads the frame and the new address 2 is its sixth byte. Six bytes
        // are awaited, the length of the board's short answer, so the eight-byte echo passes the
        // threshold too.
        QTest::newRow("address change 1 to 2") << Action::AddressChange << f << QByteArray::fromHex("01060B0000020A2F") << 5 << 6 << "imgConnected";
        f = Fields();
        f.station = "77";
        f.present = "9";
        // The board's answer is seven bytes: the last is not left behind.
        QTest::newRow("address read ignores the fields") << Action::AddressRead << f << QByteArray::fromHex("FA03000000019181") << 6 << 7 << "imgConnected";
        f = Fields();
        f.station = "2";
        // Sixteen bytes are awaited: three of header, eleven of text and two of checksum, as in
        // the "device information" row of replies_data().
        QTest::newRow("device info, station 2") << Action::DeviceInfo << f << QByteArray::fromHex("022600000005C83D") << 7 << 16 << "imgConnected";
        f.station = "2.5";
        // The fraction goes to the nearest whole number here, and the half in 2.5 goes down to 2.
        QTest::newRow("device info, 2.5 goes to 2") << Action::DeviceInfo << f << QByteArray::fromHex("022600000005C83D") << 7 << 16 << "imgConnected";
        f.station = "2.7";
        QTest::newRow("device info, 2.7 goes to 3") << Action::DeviceInfo << f << QByteArray() << 7 << 16 << "imgConnected";
        QTest::newRow("coil write") << Action::CoilWrite << Fields() << QByteArray::fromHex("01050000FF008C3A") << 9 << 6 << "ImgYellow";
    }
    void requests()
    {
        QFETCH(Action, action);
        QFETCH(Fields, fields);
        QFETCH(QByteArray, frame);
        QFETCH(int, replyMode);
        QFETCH(int, threshold);
        QFETCH(QString, lamp);

        // The boxes must be filled before run(), which reads them at the click.
        fill(fields);
        run(action);
        const QByteArray sent = m_fx->readFrame(8);
        QCOMPARE(sent.size(), 8);
        // Compared as spaced hex text, so that a mismatch prints readable bytes.
        if (!frame.isEmpty())
            QCOMPARE(sent.toHex(' ').toUpper(), frame.toHex(' ').toUpper());
        if (action == Action::DeviceInfo && fields.station == "2.7")
            QCOMPARE(quint8(sent[0]), quint8(3));
        // The register count is the sixth byte of the read frame. This covers the rows for one and
        // ten registers, which give no full frame.
        if (action == Action::SingleRead)
            QCOMPARE(quint8(sent[5]), quint8(fields.count.toInt()));
        // Eight bytes and no more: a ninth would start the board's next frame.
        QVERIFY(m_fx->readBytes(m_fx->com1(), 1, 100).isEmpty());

        frmMain &w = m_fx->window();
        // The shown text ends in a space after the last byte, unlike the receive box, which puts
        // the space before each byte.
        QCOMPARE(w.cmdText(), QString::fromLatin1(sent.toHex(' ').toUpper() + ' '));
        QCOMPARE(m_fx->ui().txtCommand->toPlainText(), w.cmdText());
        // The reply mode is what decides how the next bytes are decoded, and the threshold how
        // many must arrive first. Both have to fit the request just sent, so they are checked
        // together.
        QCOMPARE(int(w.replyMode()), replyMode);
        QCOMPARE(w.serialControl().rThreshold(), threshold);
        QCOMPARE(m_fx->lampOnTop()->objectName(), lamp);
        QVERIFY(m_fx->messages().isEmpty());
    }

    // What each reply writes into the window, with the request that awaits it.
    void replies_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("values"); // the four value boxes afterwards
        QTest::addColumn<QString>("address");    // txtSetID(0) and txtStationID afterwards
        QTest::addColumn<QString>("info");       // TXTtype afterwards
        QTest::addColumn<bool>("green");

        const QStringList untouched{"0", "0", "0", "0"};
        // Registers are big-endian. 0929 hex is 2345 and shows as 23.45, 11D7 is 4567 and shows as
        // 45.67; the third and fourth go in undivided, 0064 as 100 and 01C2 as 450.
        QTest::newRow("measurement") << Action::SingleRead << QByteArray::fromHex("010308092911D7006401C25BF2")
                                     << QStringList{"23.45", "45.67", "100", "450"} << "1" << "1000" << true;
        // 4E21 hex is 20001 and already counts as negative: 20001 - 65536 = -45535, shown as
        // -455.35. The last two boxes stay unsigned, so FFFE is 65534 and 8000 is 32768.
        QTest::newRow("negative in two's complement") << Action::SingleRead
                                     << QByteArray::fromHex("0103084E21FFFFFFFE80001156")
                                     << QStringList{"-455.35", "0.00", "65534", "32768"} << "1" << "1000" << true;
        // FF9C is 65436 - 65536 = -100, hence -1.00, and FFFE is -2, hence -0.02. Two registers
        // came, so the third and fourth boxes keep their 0.
        QTest::newRow("-1.00 and -0.02") << Action::SingleRead << QByteArray::fromHex("010304FF9CFFFECA79")
                                     << QStringList{"-1.00", "-0.02", "0", "0"} << "1" << "1000" << true;
        // The byte count 14 hex is 20 bytes, that is ten registers. The first four fill the boxes;
        // the values 1 to 6 behind them must not show anywhere.
        QTest::newRow("twenty registers fill four boxes") << Action::SingleRead
                                     << QByteArray::fromHex("010314092911D7006401C2000100020003000400050006BCA2")
                                     << QStringList{"23.45", "45.67", "100", "450"} << "1" << "1000" << true;
        // The measurement frame with its last byte raised from F2 to F3. A reply that fails the
        // checksum must leave the boxes and the lamp alone.
        QTest::newRow("bad checksum changes nothing") << Action::SingleRead << QByteArray::fromHex("010308092911D7006401C25BF3")
                                     << untouched << "1" << "1000" << false;
        // The measurement frame without its leading 01, with 01 00 at the end. The right bytes one
        // place off must not be taken for a reading.
        QTest::newRow("shifted frame") << Action::SingleRead << QByteArray::fromHex("0308092911D7006401C25BF20100")
                                     << untouched << "1" << "1000" << false;
        // 83 is function 03 with the high bit set, the Modbus mark of an exception. The exception
        // itself is five bytes; the zeros behind it bring the reply past the threshold of 13, so
        // that it is handled at all.
        QTest::newRow("exception reply") << Action::SingleRead << QByteArray::fromHex("018302C0F1000000000000000000")
                                     << untouched << "1" << "1000" << false;
        // The board names itself in the first byte, 7, and that goes into both address boxes.
        QTest::newRow("address read") << Action::AddressRead << QByteArray::fromHex("07030200077186")
                                     << untouched << "7" << "1000" << true;
        // The short answer carries the new address as its fourth byte, 0C hex, which is 12.
        QTest::newRow("address change to 12") << Action::AddressChange << QByteArray::fromHex("01060B0CE6EC")
                                     << untouched << "12" << "1000" << true;
        // Standard firmware's answer: register 0B 00 and the address at 5.
        QTest::newRow("address change, standard echo") << Action::AddressChange
                                     << QByteArray::fromHex("01060B00000C8BEB")
                                     << untouched << "12" << "1000" << true;
        // 0B hex announces eleven bytes of text, 41 to 4B, the letters A to K. They replace the
        // 1000 that the box holds at the start.
        QTest::newRow("device information") << Action::DeviceInfo << QByteArray::fromHex("01260B4142434445464748494A4BF522")
                                     << untouched << "1" << "ABCDEFGHIJK" << true;
        QTest::newRow("device information, bad checksum") << Action::DeviceInfo
                                     << QByteArray::fromHex("01260B4142434445464748494A4BF523")
                                     << untouched << "1" << "1000" << false;
        // The echo is accepted, so the lamp turns green, though there is no value in it to show.
        QTest::newRow("coil write echo decodes nothing") << Action::CoilWrite << QByteArray::fromHex("01050000FF008C3A")
                                     << untouched << "1" << "1000" << true;
    }
    void replies()
    {
        QFETCH(Action, action);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, values);
        QFETCH(QString, address);
        QFETCH(QString, info);
        QFETCH(bool, green);

        auto &ui = m_fx->ui();
        // Five bytes of a read reply are not data: a 13-byte reply gives (13 - 5) / 2 = 4
        // registers, a 25-byte one gives 10. The cap at 10 keeps the box within the range the
        // window accepts.
        if (action == Action::SingleRead) // as many registers as the reply holds
            ui.txtDataLength->setText(QString::number(std::min<qsizetype>(10, (reply.size() - 5) / 2)));
        // The replies to an address change in the table confirm address 12, so the request has to
        // ask for 12.
        if (action == Action::AddressChange)
            ui.txtSetID[1]->setText(QStringLiteral("12"));
        run(action);
        QCOMPARE(m_fx->readFrame(8).size(), 8);
        // Taken after the request, because sending one can change the lamp itself. A refused reply
        // must leave exactly this lamp on top.
        QWidget *lampBefore = m_fx->lampOnTop();
        const int countBefore = m_fx->window().recvCount();

        QVERIFY(m_fx->reply(reply));
        QString shown;
        // Rebuilds the receive text from the raw bytes, a space and two upper-case digits per
        // byte: 01 03 becomes " 01 03".
        for (char c : reply)
            shown += QStringLiteral(" %1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(ui.txtState->toPlainText(), shown);
        // Counting and showing do not depend on the reply being accepted: the rows with a bad
        // checksum expect the counter to rise by one as well.
        QCOMPARE(m_fx->window().recvCount(), countBefore + 1);
        QCOMPARE(ui.lblErrCounter->text(), QString::number(countBefore + 1));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ui.txtValue[i]->text(), values[i]);
        QCOMPARE(ui.txtSetID[0]->text(), address);
        QCOMPARE(ui.txtStationID->text(), address);
        QCOMPARE(ui.TXTtype->text(), info);
        QCOMPARE(m_fx->lampOnTop(), green ? static_cast<QWidget *>(ui.imgConnected) : lampBefore);
    }

    // Temperature and humidity in the system's notation; the reading itself is
    // the registers as they came.
    void decimalSeparatorIsTheSystems()
    {
        // Lets QSignalSpy store the Reading that the signal carries, so that it can be taken out
        // again below.
        qRegisterMetaType<envpanel::Reading>();
        // A default-constructed QLocale is a copy of the current default, kept here to be put back
        // afterwards.
        const QLocale system;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto &ui = m_fx->ui();
        QSignalSpy taken(&m_fx->window(), &frmMain::readingAccepted);
        run(Action::SingleRead);
        QCOMPARE(m_fx->readFrame(8).size(), 8);
        // The result is held back and checked after the locale is restored. QVERIFY returns from
        // the test on failure, which would leave the German default in force for the tests that
        // follow.
        const bool replied = m_fx->reply(QByteArray::fromHex("0103084E21FFFFFFFE80001156"));
        QLocale::setDefault(system);
        QVERIFY(replied);
        QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("-455,35"));
        QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("0,00"));
        QCOMPARE(ui.txtValue[2]->text(), QStringLiteral("65534"));
        QCOMPARE(ui.txtValue[3]->text(), QStringLiteral("32768"));
        QCOMPARE(taken.count(), 1);
        // The signal carries 4E21 as it came, not the -455.35 made from it for display.
        QCOMPARE(taken.first().first().value<envpanel::Reading>().registers[0], std::optional<std::uint16_t>(0x4E21));
    }

    // One reply per request: a second one, even a sound one, is only shown.
    void replyIsTakenOnce()
    {
        auto &ui = m_fx->ui();
        // Two registers set the threshold to 5 + 4 = 9, the length of both replies below, so
        // either one is enough to be handled.
        ui.txtDataLength->setText(QStringLiteral("2"));
        run(Action::SingleRead);
        QCOMPARE(m_fx->readFrame(8).size(), 8);
        QVERIFY(m_fx->reply(QByteArray::fromHex("010304092911D76469")));
        QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("23.45"));
        // This frame has a valid checksum but no request behind it. It holds 4E 20 and 00 05, so
        // the boxes would leave 23.45 and 45.67 if it were decoded.
        QVERIFY(m_fx->reply(QByteArray::fromHex("0103044E2000052CD2")));
        QCOMPARE(ui.txtState->toPlainText(), QStringLiteral(" 01 03 04 4E 20 00 05 2C D2"));
        QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("23.45"));
        QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("45.67"));
    }

    // Whatever the operator did in the receive box, a reply shows from its
    // start: the cursor before the first byte, nothing selected, the box not
    // scrolled, and undo cannot bring back what was there before.
    void receiveBoxAfterReply_data()
    {
        QTest::addColumn<bool>("scrollAndSelect");
        QTest::newRow("typed into the box") << false;
        QTest::newRow("typed four lines, scrolled down, selected") << true;
    }
    void receiveBoxAfterReply()
    {
        QFETCH(bool, scrollAndSelect);
        auto &ui = m_fx->ui();
        QPlainTextEdit *box = ui.txtState;
        m_fx->window().show();
        // Clicks, line wrapping and scrolling need a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&m_fx->window()));
        ui.txtDataLength->setText(QStringLiteral("2"));
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(20, 6));
        // Typing builds up undo history and moves the cursor off the start, the two states the
        // reply has to clear.
        QTest::keyClicks(box, QStringLiteral("ZZ"));
        if (scrollAndSelect) {
            QTest::keyClicks(box, QStringLiteral(" AA BB CC DD EE FF 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"));
            // Selects the last character typed. The two checks after it make sure that the box
            // really is scrolled and selected; without them the later checks could pass with
            // nothing to reset.
            QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
            QVERIFY(box->verticalScrollBar()->value() > 0);
            QVERIFY(box->textCursor().hasSelection());
        }
        // Without history here, the Ctrl+Z further down would prove nothing.
        QVERIFY(box->document()->isUndoAvailable());

        run(Action::SingleRead);
        QCOMPARE(m_fx->readFrame(8).size(), 8);
        QVERIFY(m_fx->reply(QByteArray::fromHex("010304092911D76469")));
        const QString shown = QStringLiteral(" 01 03 04 09 29 11 D7 64 69");
        QCOMPARE(box->toPlainText(), shown);
        QCOMPARE(box->textCursor().position(), 0);
        QVERIFY(!box->textCursor().hasSelection());
        QCOMPARE(box->verticalScrollBar()->value(), 0);
        QVERIFY(box->viewport()->rect().contains(box->cursorRect()));
        // Undo must find nothing: neither ZZ nor the empty box may come back in place of the
        // reply.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->toPlainText(), shown);
        QVERIFY(!box->document()->isModified());
    }

    // Replies that come while another control has the focus: when the
    // operator then comes into the receive box, by Tab or by a shift-click
    // that selects from the cursor, and types or goes a line down, the box is
    // as Qt's own setPlainText would have left it, on the screen and in what a
    // copy takes. "again": the operator was in the box at a place of its own
    // and left it before a second reply came, without a request between.
    void receiveBoxFocusedAfterReply_data()
    {
        QTest::addColumn<bool>("again");
        QTest::addColumn<bool>("shiftClick");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("down");
        QTest::newRow("Tab into the box") << false << false << QString() << false;
        QTest::newRow("shift-click into the box") << false << true << QString() << false;
        QTest::newRow("Tab into the box, type, one line down") << false << false << QStringLiteral("AB") << true;
        QTest::newRow("again, Tab into the box") << true << false << QString() << false;
        QTest::newRow("again, Tab into the box, one line down") << true << false << QString() << true;
        QTest::newRow("again, shift-click into the box") << true << true << QString() << false;
    }
    void receiveBoxFocusedAfterReply()
    {
        QFETCH(bool, again);
        QFETCH(bool, shiftClick);
        QFETCH(QString, typed);
        QFETCH(bool, down);
        auto &ui = m_fx->ui();
        QPlainTextEdit *box = ui.txtState;
        QWidget &window = m_fx->window();
        const int flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0); // the cursor drawn steadily, so that two pictures agree
        // A guard, because a failed check returns from the test early and the flash time is a
        // setting of the whole application.
        const auto restoreFlash = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
        window.show();
        // Active, not just exposed: keyboard focus, which the Tab rows rely on, goes to the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QByteArray first = QByteArray::fromHex("010304092911D76469");
        const QByteArray second = QByteArray::fromHex("0103044E2000052CD2");
        const QString shown = QStringLiteral(" 01 03 04 4E 20 00 05 2C D2");
        // Taken while the cursor is still at the start of the empty box, so inText lies 60 pixels
        // into the first line and lineDown one text line below it.
        const QPoint inText(box->cursorRect().left() + 60, box->cursorRect().center().y());
        const QPoint lineDown = inText + QPoint(25, box->fontMetrics().height());
        // What the screen shows of the box once the operator is in it.
        const auto enter = [&]() -> QImage {
            // Starts from Combo3 each time, so that Tab takes the same step into the box for both
            // pictures.
            ui.Combo3->setFocus(Qt::OtherFocusReason);
            if (shiftClick)
                QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ShiftModifier, inText);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(box, typed);
            if (down)
                QTest::keyClick(box, Qt::Key_Down);
            // Carries out the repaint still waiting in the event queue; otherwise the picture
            // could show the box as it was before the last key.
            QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
            const QRect place(box->mapTo(&window, QPoint()), box->size());
            return window.screen()->grabWindow(window.winId(), place.x(), place.y(), place.width(), place.height()).toImage();
        };
        // The operator clicks into the box's text and leaves it.
        const auto visit = [&] {
            // Puts the cursor at a place of the operator's own. The check makes sure that it is
            // not 0, where a cursor that was never reset would go unnoticed.
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, lineDown);
            QVERIFY(box->textCursor().position() > 0);
            ui.Combo3->setFocus(Qt::OtherFocusReason);
        };

        ui.txtDataLength->setText(QStringLiteral("2"));
        ui.Combo3->setFocus(Qt::OtherFocusReason);
        run(Action::SingleRead);
        QCOMPARE(m_fx->readFrame(8).size(), 8);
        // Either way the second frame is the last to arrive, so both kinds of row end with the
        // same text in the box.
        QVERIFY(m_fx->reply(again ? first : second));
        if (again) {
            visit();
            // Sent with no request between, so the reply itself has to reset the cursor; no click
            // on a button can have done it.
            QVERIFY(m_fx->reply(second));
        }
        QCOMPARE(box->toPlainText(), shown);
        const QImage afterReply = enter();
        QVERIFY(box->hasFocus());
        QCOMPARE(box->toPlainText(), typed + shown);
        const int position = box->textCursor().position();
        // After Down the cursor must have gone past the typed text into the next line. Otherwise
        // the anchor is 0, for Tab because the cursor has not moved, for shift-click because the
        // selection starts there.
        if (down)
            QVERIFY(position > typed.size());
        else
            QCOMPARE(box->textCursor().anchor(), 0);
        const QString selected = box->textCursor().selectedText();
        QCOMPARE(selected.isEmpty(), !shiftClick);
        QVERIFY(shown.startsWith(selected));

        // From here the same steps are repeated with Qt's own setPlainText in place of the
        // replies, to get the picture to compare with. The "again" rows repeat the visit too, so
        // that the box has the same history.
        ui.Combo3->setFocus(Qt::OtherFocusReason);
        if (again) {
            box->setPlainText(QStringLiteral(" 01 03 04 09 29 11 D7 64 69"));
            visit();
        }
        box->setPlainText(shown);
        const QImage asQtSets = enter();
        QCOMPARE(box->toPlainText(), typed + shown);
        QCOMPARE(box->textCursor().position(), position);
        QCOMPARE(box->textCursor().selectedText(), selected);
        // Compares the pixels, which also catches a wrongly drawn cursor or selection that the
        // text and the cursor position do not reveal.
        QCOMPARE(afterReply, asQtSets);
    }

    // Faulty operator input: its message, and nothing goes out.
    void rejectedInput_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("message");

        Fields f;
        // Both station and function are wrong, and the station's message is expected: the order of
        // the checks is part of what the row fixes.
        f.station = "abc";
        f.function = "x";
        QTest::newRow("station abc") << Action::SingleRead << f << "你输入的设备地址格式有误!";
        f = Fields();
        f.station = "300";
        QTest::newRow("station 300") << Action::SingleRead << f << "你输入的设备地址格式有误!";
        // f is carried over from the row above, so only the box named here differs. Where
        // leftovers would matter, f is reset to the defaults first.
        f.station = "-1";
        QTest::newRow("station -1") << Action::SingleRead << f << "你输入的设备地址格式有误!";
        f = Fields();
        f.function = "";
        QTest::newRow("function empty") << Action::SingleRead << f << "你输入的功能码格式有误!";
        f = Fields();
        // Count and start are both wrong; the count is reported, so it is checked first although
        // its box comes after the start.
        f.count = "abc";
        f.start = "x";
        QTest::newRow("count before start") << Action::SingleRead << f << "你输入的数据长度格式有误!";
        f = Fields();
        f.start = "256";
        QTest::newRow("start 256") << Action::SingleRead << f << "你输入的起始地址格式有误!";
        // Just outside 1 to 10 on both sides, and 0.5, which must not be taken as 1. These are
        // numbers, so the message names the range; "abc" above gets the format message.
        for (const char *count : {"11", "0", "-1", "0.5"}) {
            f = Fields();
            f.count = count;
            QTest::newRow(qPrintable(QStringLiteral("count %1").arg(count))) << Action::SingleRead << f
                << "你输入的数据长度格式有误,正确的值应该为1-10!";
        }
        f = Fields();
        // The new address 0 is out of range as well, but the format of the present address is
        // reported first.
        f.present = "abc";
        f.next = "0";
        QTest::newRow("present abc") << Action::AddressChange << f << "你输入的原设备地址格式有误!";
        f.present = "";
        f.next = "1";
        QTest::newRow("present empty") << Action::AddressChange << f << "你输入的原设备地址格式有误!";
        f.present = "1";
        f.next = "x";
        QTest::newRow("new x") << Action::AddressChange << f << "你输入的目标设备地址格式有误!";
        f.present = "0";
        f.next = "5";
        QTest::newRow("present 0") << Action::AddressChange << f << "请指定正确的设备地址，正确值范围为1-250";
        f.present = "1";
        f.next = "0.5";
        QTest::newRow("new 0.5") << Action::AddressChange << f << "请指定正确的设备地址，正确值范围为1-250";
        f.next = "-3";
        QTest::newRow("new -3") << Action::AddressChange << f << "请指定正确的设备地址，正确值范围为1-250";
        // Too large a new address has a message of its own, which differs from the one for 0.5 and
        // -3 by the closing exclamation mark. The texts are compared exactly.
        f.next = "251";
        QTest::newRow("new 251") << Action::AddressChange << f << "请指定正确的设备地址，正确值范围为1-250!";
        // 256 no longer fits in a byte and gets the format message, whereas 251 fits and gets the
        // range message.
        f.present = "256";
        f.next = "1";
        QTest::newRow("present 256") << Action::AddressChange << f << "你输入的原设备地址格式有误!";
        f = Fields();
        f.station = "abc";
        QTest::newRow("device info, station abc") << Action::DeviceInfo << f << "你输入的设备地址格式有误!";
        // This request goes to the nearest whole number, so 255.7 would become 256, one more than
        // a byte holds.
        f.station = "255.7";
        QTest::newRow("device info, station 255.7") << Action::DeviceInfo << f << "你输入的设备地址格式有误!";
    }
    void rejectedInput()
    {
        QFETCH(Action, action);
        QFETCH(Fields, fields);
        QFETCH(QString, message);

        auto &ui = m_fx->ui();
        frmMain &w = m_fx->window();
        fill(fields);
        // Marker texts, so that even a box that was cleared or rewritten shows as a change.
        ui.txtState->setPlainText(QStringLiteral("before"));
        ui.txtCommand->setPlainText(QStringLiteral("before"));
        const QString counter = ui.lblCounter->text();
        QWidget *lamp = m_fx->lampOnTop();
        const int mode = w.replyMode();

        run(action);
        // The list must hold this one message: checking stops at the first fault, even in the rows
        // with two.
        QCOMPARE(m_fx->messageTexts(), QStringList{message});
        const frmMain::Message &box = m_fx->messages().first();
        QCOMPARE(box.title, frmMain::applicationTitle());
        QVERIFY(!box.warning);
        QCOMPARE(ui.lblCounter->text(), counter);
        QCOMPARE(ui.txtState->toPlainText(), QStringLiteral("before"));
        QCOMPARE(ui.txtCommand->toPlainText(), QStringLiteral("before"));
        QCOMPARE(m_fx->lampOnTop(), lamp);
        QCOMPARE(int(w.replyMode()), mode);

        // Whatever comes next on the line is the next valid request.
        run(Action::AddressRead);
        QCOMPARE(m_fx->readFrame(8), QByteArray::fromHex("FA03000000019181"));
    }

    // 300 and -1 do not fit in a byte. Neither call may send anything or set a reply mode, so the
    // first frame found on the line afterwards is that of the address read.
    void coilWriteOutOfRangeSendsNothing()
    {
        frmMain &w = m_fx->window();
        w.ModbusSetReg(300, 0, 0, 255, 0);
        w.ModbusSetReg(1, 0, 0, -1, 0);
        QCOMPARE(int(w.replyMode()), 0);
        run(Action::AddressRead);
        QCOMPARE(m_fx->readFrame(8), QByteArray::fromHex("FA03000000019181"));
    }

    // With the port closed the frame is still shown and the red lamp comes up.
    void closedPort_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("replyMode");
        QTest::addColumn<QString>("lamp");
        // With the port open a read sets reply mode 1; here it must stay at the start-up 0. The
        // address and device-information requests set their mode even though nothing can be sent.
        QTest::newRow("read keeps the reply kind") << Action::SingleRead << 0 << "imgNotConnected";
        QTest::newRow("address read") << Action::AddressRead << 6 << "imgNotConnected";
        QTest::newRow("address change") << Action::AddressChange << 5 << "imgNotConnected";
        QTest::newRow("device info") << Action::DeviceInfo << 7 << "imgNotConnected";
        QTest::newRow("coil write changes no lamp") << Action::CoilWrite << 0 << "imgConnected";
    }
    void closedPort()
    {
        QFETCH(Action, action);
        QFETCH(int, replyMode);
        QFETCH(QString, lamp);
        frmMain &w = m_fx->window();
        // The open button brings the green lamp up; closing the port behind the
        // buttons' back leaves it there, so a lamp change shows.
        QTest::mouseClick(m_fx->ui().cmdCom, Qt::LeftButton);
        w.serialControl().setPortOpen(false);
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(m_fx->ui().imgConnected));
        run(action);
        QVERIFY(!w.cmdText().isEmpty());
        QCOMPARE(m_fx->ui().txtCommand->toPlainText(), w.cmdText());
        QCOMPARE(int(w.replyMode()), replyMode);
        QCOMPARE(m_fx->lampOnTop()->objectName(), lamp);
        // A read also has to leave commReady() false when the port turns out to be closed; the
        // other requests are not checked for it.
        if (action == Action::SingleRead)
            QVERIFY(!w.commReady());
        QVERIFY(m_fx->messages().isEmpty());
    }

    void strayByteAfterStartUp()
    {
        // Start-up arms a threshold of one byte: a stray byte is counted and shown.
        frmMain &w = m_fx->window();
        // Compared with the count before the byte, so the test does not depend on what start-up
        // may have counted.
        const int before = w.recvCount();
        QVERIFY(m_fx->reply(QByteArray::fromHex("00")));
        QCOMPARE(w.recvCount(), before + 1);
        QCOMPARE(m_fx->ui().txtState->toPlainText(), QStringLiteral(" 00"));
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests. The .moc include
// must follow, because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
