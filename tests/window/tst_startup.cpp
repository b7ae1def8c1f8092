// Start-up from comm.set, and the operator's handling of the port.
#include "support/WindowHarness.h"
#include "trend/TrendAttacher.h"
#include "serial/SerialControl.h"
#include "ui/QtTranslations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QWheelEvent>
#include <QTest>

#include <sys/stat.h>

using namespace envpanel;

// Qt Test runs each private slot as a test, apart from init, cleanup and the slots ending in
// _data. A _data slot fills a table, and the slot with the same name before the suffix runs once
// for each row, reading it with QFETCH. The usual pattern is to start the window, act on its
// widgets, and then check the serial control, the lamp on top, the collected messages and the
// bytes that reach the pseudo-terminal.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Lives for one test row: init builds it and cleanup destroys it, so ports, messages and
    // comm.set do not carry over from one row to the next.
    std::unique_ptr<WindowHarness> m_fx;

    // Keeps the order of the box, so a comparison checks the position of each entry as well as its
    // text. Other tests choose by index and depend on that order.
    static QStringList entries(const QComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    // Chooses an entry as the operator does: from the box's list.
    static void choose(QComboBox *box, int index)
    {
        // setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the
        // signal is raised by hand. The index is set first so that a handler reading the box finds
        // the new entry.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

private slots:
    void init() { m_fx = std::make_unique<WindowHarness>(); }
    void cleanup() { m_fx.reset(); }

    void commSet_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("starts");
        // Port 5 and 19200 differ from the COM1 and 9600 that commSet expects for every accepted
        // row: the numbers must be readable, yet they do not decide the port or rate.
        QTest::newRow("values that are ignored") << QByteArray("5,19200,1,2,3,4,5,6\n") << true;
        QTest::newRow("one a line, blanks around") << QByteArray(" 3 \r\n 4800\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n") << true;
        QTest::newRow("more than eight") << QByteArray("1,9600,0,0,0,0,0,0,whatever follows") << true;
        QTest::newRow("port with a fraction") << QByteArray("1.5,9600,0,0,0,0,0,0") << true;
        // 1e3 is 1000, which fits in 16 bits, and the rate carries a fraction; both notations
        // count as numbers.
        QTest::newRow("port as an exponent") << QByteArray("1e3,9600.5,0,0,0,0,0,0") << true;
        QTest::newRow("seven numbers") << QByteArray("1,9600,0,0,0,0,0\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // 40000 fits an unsigned 16-bit number but not a signed one, whose largest value is 32767.
        // The next row does the same for 32 bits: 3000000000 is above 2147483647.
        QTest::newRow("port beyond 16 bits") << QByteArray("40000,9600,0,0,0,0,0,0") << false;
        QTest::newRow("rate beyond 32 bits") << QByteArray("1,3000000000,0,0,0,0,0,0") << false;
        QTest::newRow("not a number") << QByteArray("1,9600,zero,0,0,0,0,0") << false;
        // The length of 12 is given because the content holds a zero byte; without it the array
        // would end after the first two bytes.
        QTest::newRow("binary") << QByteArray("\x01\xff\x00\x7f garbage", 12) << false;
    }
    void commSet()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, starts);
        QString error;
        QCOMPARE(m_fx->start(content, &error), starts);
        // An error text must be there exactly when the start is refused, so an accepted file may
        // not leave a warning behind either.
        QCOMPARE(error.isEmpty(), starts);
        frmMain &w = m_fx->window();
        if (!starts) {
            // Nothing of the start-up ran: the port stays closed.
            QVERIFY(!w.serialControl().portOpen());
            // The report names the file by its full path, in Chinese.
            const QString path = QDir::toNativeSeparators(m_fx->programFolder() + QStringLiteral("/comm.set"));
            QVERIFY2(error.startsWith(path + QLatin1Char(' ')), qPrintable(error));
            // The range covers the common Chinese characters, so one of them anywhere in the
            // report is enough; the exact wording is left open here.
            QVERIFY2(error.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(error));
            return;
        }
        const auto &ui = m_fx->ui();
        // The order matters to the tests below: index 0 is 2400, index 2 is the 9600 set at
        // start-up and index 3 is 19200.
        QCOMPARE(entries(ui.Combo2), (QStringList{"2400", "4800", "9600", "19200", "38400"}));
        QCOMPARE(ui.Combo2->currentText(), QStringLiteral("9600"));
        QCOMPARE(ui.Combo1->currentText(), QStringLiteral("COM1"));
        QCOMPARE(ui.txtStationID->text(), QStringLiteral("1"));
        QCOMPARE(ui.txtDataLength->text(), QStringLiteral("4"));
        QCOMPARE(ui.lblCounter->text(), QStringLiteral("1"));
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("1"));
        QCOMPARE(int(w.CommNum), 1);
        QCOMPARE(int(w.CommRate), 9600);
        QVERIFY(w.serialControl().portOpen());
        QCOMPARE(w.serialControl().settings(), QStringLiteral("9600,N,8,1"));
        QVERIFY(w.commReady());
        // Start-up opens the port but leaves polling off until the operator asks for it.
        QVERIFY(!w.pollTimer().isActive());
        QVERIFY(m_fx->messages().isEmpty());
        // No request has been sent.
        QVERIFY(m_fx->readBytes(m_fx->com1(), 1, 100).isEmpty());
    }

    void missingCommSet()
    {
        QString error;
        // The folder has to be changed before formLoad, which is called directly here so that the
        // file is looked for in a folder that does not exist.
        m_fx->window().setProgramFolder(QStringLiteral("/nonexistent-folder"));
        QVERIFY(!m_fx->window().formLoad(&error));
        QVERIFY2(error.contains(QStringLiteral("comm.set")), qPrintable(error));
    }

    // comm.set must be a regular file: anything else is refused at once, naming
    // it, and start-up never waits on it.
    void commSetThatIsNoRegularFile_data()
    {
        // The kind selects what is put in place of comm.set, and the second column is the exact
        // reason expected at the end of the error.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("a pipe") << "pipe" << "它是一个管道，不是普通文件。";
        QTest::newRow("a folder") << "folder" << "它是一个文件夹，不是文件。";
        QTest::newRow("a device") << "device" << "它不是普通文件。";
    }
    void commSetThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QString path = m_fx->commSetPath();
        // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody
        // does so here, so a start-up that simply opened the file would hang this row instead of
        // failing it.
        if (kind == QLatin1String("pipe"))
            QVERIFY(::mkfifo(qPrintable(path), 0600) == 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        QString error;
        QVERIFY(!m_fx->load(&error));
        QCOMPARE(error, QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), why));
        QVERIFY(!m_fx->window().serialControl().portOpen());
    }

    // A port that cannot be opened does not make start-up fail: start returns true, commReady
    // holds and no message appears. The open button treats the same situation differently and
    // reports it, as openButtonFails checks.
    void com1MissingStaysClosedSilently()
    {
        m_fx->removePort(1);
        QVERIFY(m_fx->start());
        QVERIFY(!m_fx->window().serialControl().portOpen());
        QVERIFY(m_fx->window().commReady());
        QVERIFY(m_fx->messages().isEmpty());
    }

    void com1HeldByAnotherProgram()
    {
        // The second control takes COM1 before the window starts and keeps it until the test
        // returns. It lives in the same process, so opening has to be exclusive even between two
        // controls of one program.
        SerialControl other;
        QVERIFY(other.setCommPort(1));
        QVERIFY(other.setPortOpen(true));
        QVERIFY(m_fx->start());
        QVERIFY(!m_fx->window().serialControl().portOpen());
        QVERIFY(m_fx->window().commReady());
        QVERIFY(m_fx->messages().isEmpty());
    }

    void portChoiceMovesToTheChosenPort()
    {
        QVERIFY(m_fx->start());
        // The port is added after start-up, so the choice must work for a device that was not
        // there when the window loaded.
        PseudoTerminal *com5 = m_fx->addPort(5);
        frmMain &w = m_fx->window();
        QWidget *lamp = m_fx->lampOnTop();
        // Entries count from COM1 at index 0, so index 4 is COM5.
        choose(m_fx->ui().Combo1, 4);
        QCOMPARE(int(w.CommNum), 5);
        QCOMPARE(w.serialControl().commPort(), 5);
        QVERIFY(w.serialControl().portOpen());
        QCOMPARE(m_fx->lampOnTop(), lamp);
        QTest::mouseClick(m_fx->ui().cmdReadAdd, Qt::LeftButton);
        // Reading the request at the far end of COM5 proves that the line itself moved, which
        // CommNum and commPort alone would not show.
        QCOMPARE(WindowHarness::readBytes(*com5, 8), QByteArray::fromHex("FA03000000019181"));
    }

    void portChoiceOfTheLastEntry()
    {
        QVERIFY(m_fx->start());
        // Index 24 gives port 25, the upper end of the list, where an error of one in turning an
        // index into a port number would show.
        choose(m_fx->ui().Combo1, 24);
        QCOMPARE(int(m_fx->window().CommNum), 25);
    }

    void portChoiceOfAHeldPortIsSilent()
    {
        QVERIFY(m_fx->start());
        m_fx->addPort(3);
        SerialControl other;
        QVERIFY(other.setCommPort(3));
        QVERIFY(other.setPortOpen(true));
        frmMain &w = m_fx->window();
        // The window's own port is closed first, so the choice starts from a closed port and must
        // leave it closed without a message when COM3 is held.
        w.serialControl().setPortOpen(false);
        choose(m_fx->ui().Combo1, 2);
        QVERIFY(!w.serialControl().portOpen());
        QVERIFY(w.commReady());
        QVERIFY(m_fx->messages().isEmpty());
    }

    void portChoiceWithoutEntry()
    {
        QVERIFY(m_fx->start());
        auto *box = m_fx->ui().Combo1;
        // An index of -1 is how QComboBox says that no entry is chosen. The handler has to catch
        // it before working out a port number; it asks for a port and the one opened at start-up
        // ends up closed.
        box->setCurrentIndex(-1);
        emit box->activated(-1);
        QCOMPARE(m_fx->messageTexts(), QStringList{QStringLiteral("请选择端口")});
        QVERIFY(!m_fx->window().serialControl().portOpen());
    }

    void typingIntoThePortBoxRunsNothing()
    {
        QVERIFY(m_fx->start());
        auto *box = m_fx->ui().Combo1;
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("COM5"));
        // In an editable QComboBox, Return on text that matches an entry normally counts as a
        // choice. COM5 is such an entry, so this key would set CommNum to 5 if the box let it
        // through.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(int(m_fx->window().CommNum), 1);
        QVERIFY(m_fx->window().serialControl().portOpen());
    }

    // Text typed into a choice box runs nothing, however the operator then
    // leaves the box: COM1 stays open at 9600 under the typed text, and "单次"
    // goes out on it with the yellow lamp on top.
    void leavingATypedChoiceBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        // Three ways of leaving times two boxes make six rows. COM3 and 19200 both differ from the
        // running COM1 at 9600, so a handler run by mistake would change something the test looks
        // at.
        for (const char *leave : {"click another field", "switch windows", "Ctrl+T"}) {
            QTest::addRow("COM3, %s", leave) << "Combo1" << "COM3" << leave;
            QTest::addRow("19200, %s", leave) << "Combo2" << "19200" << leave;
        }
    }
    void leavingATypedChoiceBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        // With no device behind COM3, taking the typed text as a choice could not end in an open
        // port, and the request expected on COM1 below would not arrive.
        m_fx->removePort(3);
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        TrendAttacher trend(w);
        w.show();
        w.activateWindow();
        // Keyboard focus is only given within the active window, so the focus checks below would
        // be unreliable without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *combo = w.findChild<QComboBox *>(box);
        QVERIFY(combo && combo->lineEdit());
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        QTRY_VERIFY(combo->hasFocus());
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), typed);

        // Declared outside the branches so that it stays open during the checks; destroyed at the
        // end of its branch, it would give the activation back too early.
        QWidget other;
        if (leave == QLatin1String("click another field")) {
            QTest::mouseClick(m_fx->ui().txtStationID, Qt::LeftButton);
            QTRY_VERIFY(m_fx->ui().txtStationID->hasFocus());
        } else if (leave == QLatin1String("switch windows")) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            QTest::keyClick(combo->lineEdit(), Qt::Key_T, Qt::ControlModifier);
            QVERIFY(trend.trendWindow());
            QTRY_VERIFY(trend.trendWindow()->isActiveWindow());
        }
        // Confirms that the box really lost the focus. Otherwise the unchanged text and rate below
        // would prove nothing about leaving it.
        QVERIFY(!combo->hasFocus());
        QCOMPARE(combo->lineEdit()->text(), typed);
        QCOMPARE(m_fx->com1().baudRate(), 9600);

        // Two of the three ways leave another window active, so the main window is brought back
        // before the button is clicked.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::mouseClick(m_fx->ui().comDoOnce, Qt::LeftButton);
        // The literal holds nine bytes and left(8) drops the last 00, which leaves the same
        // request that choosingFromTheOpenList expects.
        QCOMPARE(m_fx->readFrame(), QByteArray::fromHex("010300000004440900").left(8));
        QCOMPARE(m_fx->lampOnTop(), m_fx->ui().ImgYellow);
        QCOMPARE(m_fx->com1().baudRate(), 9600);
        QVERIFY(m_fx->messages().isEmpty());
    }

    // A choice from the open list still runs the box's handler, after typing too.
    void choosingFromTheOpenList_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("rate");
        // Each row changes one thing and keeps the other at its start-up value: entry 1 of Combo1
        // moves to port 2 at 9600, entry 3 of Combo2 stays on port 1 at 19200.
        QTest::newRow("COM2") << "Combo1" << 1 << 2 << 9600;
        QTest::newRow("19200") << "Combo2" << 3 << 1 << 19200;
    }
    void choosingFromTheOpenList()
    {
        QFETCH(QString, box);
        QFETCH(int, entry);
        QFETCH(int, port);
        QFETCH(int, rate);
        PseudoTerminal *com2 = m_fx->addPort(2);
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *combo = w.findChild<QComboBox *>(box);
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        combo->lineEdit()->selectAll();
        // The typed text names neither expected choice, so a pass shows that the clicked entry
        // counts and not what stands in the edit field.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("COM9"));
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex item = list->model()->index(entry, 0);
        // visualRect gives a row's place relative to the viewport, so a row outside the visible
        // part would yield a point that cannot be clicked. Scrolling comes first for that reason.
        list->scrollTo(item);
        // The click goes to the viewport, the child widget of an item view that receives its mouse
        // events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        QTRY_VERIFY(!list->isVisible());

        // The rate and the request are checked at the far end of the line the row names, so a
        // window still using the old port fails here.
        PseudoTerminal &line = port == 2 ? *com2 : m_fx->com1();
        QCOMPARE(line.baudRate(), rate);
        QTest::mouseClick(m_fx->ui().comDoOnce, Qt::LeftButton);
        QCOMPARE(m_fx->readBytes(line, 8), QByteArray::fromHex("0103000000044409"));
        QCOMPARE(m_fx->lampOnTop(), m_fx->ui().ImgYellow);
    }

    // A wheel step over a choice box, focused or not, changes nothing: the port
    // stays open at its rate. A choice from the list still runs the handler.
    void wheelOverAChoiceBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("focused");
        QTest::newRow("Combo1") << "Combo1" << false;
        QTest::newRow("Combo1 focused") << "Combo1" << true;
        QTest::newRow("Combo2") << "Combo2" << false;
    }
    void wheelOverAChoiceBox()
    {
        QFETCH(QString, box);
        QFETCH(bool, focused);
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        auto *combo = w.findChild<QComboBox *>(box);
        QVERIFY(combo);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (focused)
            combo->setFocus();
        const int index = combo->currentIndex();
        // One notch down, then one notch up. Combo1 stands at its first entry, where only the step
        // down could move it; Combo2 stands at index 2 of 5, where either could.
        for (int step : {-120, 120}) {
            const QPoint at = combo->rect().center();
            QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, step), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
            QCOMPARE(combo->currentIndex(), index);
        }
        QCOMPARE(int(w.CommNum), 1);
        QCOMPARE(int(w.CommRate), 9600);
        QVERIFY(w.serialControl().portOpen());

        // From the start-up entries this picks index 1 in Combo1, which is COM2, and index 3 in
        // Combo2, which is 19200. It guards against blocking the wheel by cutting off the handler
        // as well.
        choose(combo, index + 1);
        QCOMPARE(box == QLatin1String("Combo1") ? int(w.CommNum) : int(w.CommRate),
                 box == QLatin1String("Combo1") ? 2 : 19200);
    }

    // Every entry of the open port list shows whole beside its scroll bar; the
    // closed box keeps its place and size.
    void portListShowsEveryEntryWhole()
    {
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        QComboBox *combo = m_fx->ui().Combo1;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect closed = combo->geometry();
        combo->showPopup();
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const QFontMetrics metrics(list->font());
        // The item's text margins, as the item delegate draws them.
        const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int i = 0; i < combo->count(); ++i) {
            const QModelIndex item = list->model()->index(i, 0);
            // Rows below the fold show as wide once scrolled to.
            const QRect row = list->visualRect(item);
            // The part of the row inside the viewport, in pixels. QRect::right() is the last pixel
            // and not one past it, hence the 1: a row from 0 to 89 in a viewport 80 wide ends at
            // 79 and shows 80 pixels.
            const int shown = std::min(row.right(), list->viewport()->rect().right()) - std::max(row.left(), 0) + 1;
            QVERIFY2(shown >= metrics.horizontalAdvance(combo->itemText(i)) + margins,
                     qPrintable(QStringLiteral("%1: %2 px").arg(combo->itemText(i)).arg(shown)));
        }
        combo->hidePopup();
        // A popup widened by widening the box itself would show up here.
        QCOMPARE(combo->geometry(), closed);
    }

    void baudChoice()
    {
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        choose(m_fx->ui().Combo2, 3);
        QCOMPARE(int(w.CommRate), 19200);
        QCOMPARE(w.serialControl().settings(), QStringLiteral("19200,N,8,1"));
        QVERIFY(w.serialControl().portOpen());
        // This button closes the port. The next choice of a rate must then only be remembered: the
        // settings change to 2400 while the port stays closed.
        QTest::mouseClick(m_fx->ui().Command1, Qt::LeftButton);
        choose(m_fx->ui().Combo2, 0);
        QCOMPARE(w.serialControl().settings(), QStringLiteral("2400,N,8,1"));
        QVERIFY(!w.serialControl().portOpen());
        // The open button reopens the same port at the last rate chosen.
        QTest::mouseClick(m_fx->ui().cmdCom, Qt::LeftButton);
        QVERIFY(w.serialControl().portOpen());
        QCOMPARE(w.serialControl().settings(), QStringLiteral("2400,N,8,1"));
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(m_fx->ui().imgConnected));
    }

    // The port is already open when the button is pressed. The window must not mistake its own
    // hold on COM1 for that of another program, so no message may appear.
    void openButtonReopens()
    {
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        QTest::mouseClick(m_fx->ui().cmdCom, Qt::LeftButton);
        QVERIFY(w.serialControl().portOpen());
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(m_fx->ui().imgConnected));
        QVERIFY(m_fx->messages().isEmpty());
    }

    // The box says why, naming the device and, where the system can tell, the
    // process that holds it, in the operator's language.
    void openButtonFails_data()
    {
        QTest::addColumn<QString>("holder"); // "" for a missing device
        QTest::addColumn<QString>("reason");
        QTest::newRow("held by another program") << "window" << QStringLiteral("正被其他程序使用");
        QTest::newRow("locked by flock(1)") << "flock" << QStringLiteral("正被其他程序使用");
        QTest::newRow("missing device") << "" << QStringLiteral("不存在");
    }
    void openButtonFails()
    {
        QFETCH(QString, holder);
        QFETCH(QString, reason);
        const bool held = !holder.isEmpty();
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        // The window gives COM1 up first; otherwise the other holder could not take it.
        QTest::mouseClick(m_fx->ui().Command1, Qt::LeftButton);
        SerialControl other;
        QProcess flock;
        // These defaults fit the "window" row, where the second SerialControl lives in the test
        // process, so the message must name the test program itself.
        qint64 holderPid = QCoreApplication::applicationPid();
        QString holderName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (holder == QLatin1String("window")) {
            QVERIFY(other.setCommPort(1));
            QVERIFY(other.setPortOpen(true));
        } else if (holder == QLatin1String("flock")) {
            // flock takes the lock and runs the command while holding it. The echo reports that
            // the lock is in place, and cat then waits on its input, which keeps the lock until
            // the test closes that channel. With --nonblock a lock already taken ends flock at
            // once instead of making it wait.
            flock.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"),
                                                  w.serialControl().deviceName(), QStringLiteral("-c"),
                                                  QStringLiteral("echo locked; exec cat")});
            QVERIFY(flock.waitForStarted());
            QByteArray said;
            // Output may arrive in pieces, so it is gathered across the retries. Pressing the
            // button before "locked" is seen would race with the lock.
            QTRY_VERIFY_WITH_TIMEOUT((said += flock.readAllStandardOutput()).contains("locked"), 5000);
            holderPid = flock.processId();
            holderName = QStringLiteral("flock");
        } else {
            m_fx->removePort(1);
        }
        const QString device = QDir::toNativeSeparators(w.serialControl().deviceName());
        QTest::mouseClick(m_fx->ui().cmdCom, Qt::LeftButton);
        QVERIFY(!w.serialControl().portOpen());
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(m_fx->ui().imgNotConnected));
        QCOMPARE(m_fx->messages().size(), 1);
        const frmMain::Message &box = m_fx->messages().first();
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("串口已打开或被占用！"));
        QVERIFY2(lines[1].contains(reason) && lines[1].contains(QStringLiteral("COM1")), qPrintable(lines[1]));
        if (held) {
            // The device path can be a link, and the message has to name the device it leads to.
            // This works only while the device exists: for a missing one canonicalFilePath is
            // empty and the check would always pass, so the other branch compares the plain path.
            QVERIFY2(lines[1].contains(QFileInfo(device).canonicalFilePath()), qPrintable(lines[1]));
            QVERIFY2(lines[1].contains(QStringLiteral("%1（进程 %2）").arg(holderName).arg(holderPid)),
                     qPrintable(lines[1]));
        } else {
            QVERIFY2(lines[1].contains(device), qPrintable(lines[1]));
        }
        QCOMPARE(box.title, QStringLiteral("出错提示"));
        QVERIFY(box.warning);
        if (flock.state() != QProcess::NotRunning) {
            // End of input ends cat, flock then exits and the lock goes with it. The state check
            // skips the rows where flock was not started.
            flock.closeWriteChannel();
            QVERIFY(flock.waitForFinished(5000));
        }
    }

    // The boxes the operator reads: Qt's own button in Chinese, one of it, and
    // the reason in the text itself, not behind a details button.
    void messageBoxInChinese()
    {
        QVERIFY2(envpanel::loadQtTranslations(*QCoreApplication::instance()), "qt6-translations-l10n");
        QVERIFY(m_fx->start());
        m_fx->removePort(1);
        QTest::mouseClick(m_fx->ui().Command1, Qt::LeftButton);
        QTest::mouseClick(m_fx->ui().cmdCom, Qt::LeftButton);
        QCOMPARE(m_fx->messages().size(), 1);
        // Builds a real box from the message the window recorded. It is shown with show() and not
        // exec(), which would wait for an operator to answer it.
        const std::unique_ptr<QMessageBox> box = frmMain::messageBox(m_fx->messages().first());
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("确定"));
        QVERIFY(box->detailedText().isEmpty());
        // This is the object name Qt gives to the label that holds a message box's main text;
        // QMessageBox has no accessor for the label.
        const QLabel *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(text && text->isVisible());
        QVERIFY2(text->text().startsWith(QStringLiteral("串口已打开或被占用！\nCOM1 的设备 ")), qPrintable(text->text()));
    }

    void closeButton()
    {
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        QTest::mouseClick(m_fx->ui().Command1, Qt::LeftButton);
        QVERIFY(!w.serialControl().portOpen());
        QCOMPARE(m_fx->lampOnTop(), static_cast<QWidget *>(m_fx->ui().imgNotConnected));
        // A second press finds the port already closed and must change nothing and report nothing.
        QTest::mouseClick(m_fx->ui().Command1, Qt::LeftButton);
        QVERIFY(w.commReady());
        QVERIFY(m_fx->messages().isEmpty());
    }

    void openAndCloseOnComm()
    {
        QVERIFY(m_fx->start());
        frmMain &w = m_fx->window();
        // The threshold is checked after each call, since OpenOnComm would hide a CloseOnComm that
        // had no effect.
        w.CloseOnComm();
        QCOMPARE(w.serialControl().rThreshold(), 0);
        w.OpenOnComm();
        QCOMPARE(w.serialControl().rThreshold(), 1);
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc output is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
