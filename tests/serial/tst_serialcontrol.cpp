// The serial control over pseudo-terminals: the test holds the master side and
// plays the board; the control opens the slave side as COM n.
#include "serial/SerialControl.h"

#include "support/PseudoTerminal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace envpanel;

namespace {

// What the window's handler would see: the kind of each event and, for a
// receive event, the bytes it takes.
struct EventLog
{
    QList<int> events;
    QList<QByteArray> inputs;

    void attach(SerialControl &control)
    {
        QObject::connect(&control, &SerialControl::OnComm, &control, [this, &control] {
            events.append(control.commEvent());
            if (control.commEvent() == SerialControl::EvReceive)
                inputs.append(control.input());
        });
    }
    int count(int event) const { return int(events.count(event)); }
};

// Returns once everything the control queued before this call has been
// delivered: the queue is first in, first out.
bool deliverQueued(QObject *receiver)
{
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(receiver, [done] { *done = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([done] { return *done; }, 5000);
}

// Reads at the master while the control's event loop flushes its output.
QByteArray readFromMaster(PseudoTerminal &pty, int n)
{
    QByteArray got;
    // On a timeout the comparison with what was expected tells what came.
    [[maybe_unused]] const bool complete = QTest::qWaitFor([&] {
        got += pty.readAvailable();
        return got.size() >= n;
    }, 5000);
    return got;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

class TestSerialControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsOnClosedPort_data();
    void settingsOnClosedPort();
    void settingsReachTheLine_data();
    void settingsReachTheLine();
    void commPortRange();
    void openMissingDevice();
    void groupThatMayOpen_data();
    void groupThatMayOpen();
    void secondControlIsRefused_data();
    void secondControlIsRefused();
    void deviceLockedByAnotherProgram();
    void otherProgramsSeeTheLock();
    void thresholdRaisesOneEvent();
    void thresholdZeroRaisesNoReceive();
    void silentInterval_data();
    void silentInterval();
    void receiveTimeoutHandsOverShortBytes_data();
    void receiveTimeoutHandsOverShortBytes();
    void receiveTimeoutIsNotLate_data();
    void receiveTimeoutIsNotLate();
    void bytesAfterTheEventAreRead_data();
    void bytesAfterTheEventAreRead();
    void inBufferCountZeroDiscards_data();
    void inBufferCountZeroDiscards();
    void outputArrivesInOrder();
    void peerGoesAway();
    void bufferIsBounded();
    void handlerNeverNests();

private:
    // Points COM n at the pseudo-terminal's slave side.
    void link(int comNumber, const PseudoTerminal &pty);

    std::unique_ptr<QTemporaryDir> m_comDir;
};

void TestSerialControl::init()
{
    m_comDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_comDir->isValid());
    qputenv("ENVPANEL_COM_DIR", QFile::encodeName(m_comDir->path()));
}

void TestSerialControl::cleanup()
{
    qunsetenv("ENVPANEL_COM_DIR");
    m_comDir.reset();
}

void TestSerialControl::link(int comNumber, const PseudoTerminal &pty)
{
    const QString linkName = m_comDir->filePath(QStringLiteral("com%1").arg(comNumber));
    QFile::remove(linkName);
    QVERIFY(QFile::link(pty.slavePath(), linkName));
}

void TestSerialControl::settingsOnClosedPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true << "9600,N,8,1";
    QTest::newRow("lower-case parity") << "19200,e,7,2" << true << "19200,E,7,2";
    QTest::newRow("odd") << "4800,O,8,1" << true << "4800,O,8,1";
    QTest::newRow("mark, 1.5 stop") << "1200,M,5,1.5" << true << "1200,M,5,1.5";
    QTest::newRow("space, 6 bits") << "115200,S,6,1" << true << "115200,S,6,1";
    QTest::newRow("blanks") << " 9600 , N , 8 , 1 " << true << "9600,N,8,1";
    QTest::newRow("unknown parity") << "9600,X,8,1" << false << "";
    QTest::newRow("9 data bits") << "9600,N,9,1" << false << "";
    QTest::newRow("4 data bits") << "9600,N,4,1" << false << "";
    QTest::newRow("3 stop bits") << "9600,N,8,3" << false << "";
    QTest::newRow("rate not a number") << "fast,N,8,1" << false << "";
    QTest::newRow("rate zero") << "0,N,8,1" << false << "";
    QTest::newRow("negative rate") << "-9600,N,8,1" << false << "";
    QTest::newRow("rate beyond int") << "99999999999,N,8,1" << false << "";
    QTest::newRow("three fields") << "9600,N,8" << false << "";
    QTest::newRow("five fields") << "9600,N,8,1,1" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestSerialControl::settingsOnClosedPort()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, readBack);

    SerialControl control;
    QVERIFY(control.setSettings(QStringLiteral("2400,E,7,2")));
    QCOMPARE(control.setSettings(text), accepted);
    // A text that is refused leaves the earlier settings in force.
    QCOMPARE(control.settings(), accepted ? readBack : QStringLiteral("2400,E,7,2"));

    // The other properties are taken while closed, too.
    control.setRThreshold(13);
    QCOMPARE(control.rThreshold(), 13);
    control.setInBufferCount(0);
    control.setOutBufferCount(0);
    QCOMPARE(control.inBufferCount(), 0);
    QVERIFY(!control.output("x"));
}

void TestSerialControl::settingsReachTheLine_data()
{
    // What the terminal must read back, by termios' own rules. A pseudo-terminal
    // forces eight bits without parity whatever it is told, so only the rate
    // and the stop bits can be seen here.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStop");

    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << int(B9600) << false;
    QTest::newRow("19200,E,7,2") << "19200,E,7,2" << int(B19200) << true;
    QTest::newRow("4800,O,6,1") << "4800,O,6,1" << int(B4800) << false;
    QTest::newRow("115200,M,8,1") << "115200,M,8,1" << int(B115200) << false;
    // termios has no 1.5 stop bits; a UART set to two sends 1.5 at five bits.
    QTest::newRow("38400,S,5,1.5") << "38400,S,5,1.5" << int(B38400) << true;
}

void TestSerialControl::settingsReachTheLine()
{
    QFETCH(QString, text);
    QFETCH(int, speed);
    QFETCH(bool, twoStop);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY(control.setSettings(text));
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    // Settings are fixed while the port is open.
    QVERIFY(!control.setSettings(QStringLiteral("1200,N,8,1")));
    QCOMPARE(control.settings(), text);

    // The master reads the terminal settings of its slave.
    termios t{};
    QCOMPARE(tcgetattr(pty.masterFd(), &t), 0);
    QCOMPARE(int(cfgetospeed(&t)), speed);
    QCOMPARE(int(cfgetispeed(&t)), speed);
    QCOMPARE(bool(t.c_cflag & CSTOPB), twoStop);
    // Raw: a byte goes over the line as it is, and nothing waits for RTS/CTS.
    QVERIFY(!(t.c_oflag & OPOST));
    QVERIFY(!(t.c_lflag & (ICANON | ECHO | ISIG)));
    QVERIFY(!(t.c_iflag & (IXON | ICRNL)));
    QVERIFY(!(t.c_cflag & CRTSCTS));
}

void TestSerialControl::commPortRange()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(25, pty);
    SerialControl control;
    QVERIFY(!control.setCommPort(0));
    QVERIFY(!control.setCommPort(26));
    QVERIFY(control.setCommPort(25));
    QVERIFY(!control.setCommPort(-1));
    QCOMPARE(control.commPort(), 25);

    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    QVERIFY(control.portOpen());
    QCOMPARE(control.deviceName(), QFileInfo(pty.slavePath()).canonicalFilePath());
    // The port cannot move while open.
    QVERIFY(!control.setCommPort(3));
    QCOMPARE(control.commPort(), 25);
    QVERIFY(control.setPortOpen(false));
    QVERIFY(!control.portOpen());
    QVERIFY(control.setPortOpen(false)); // closing a closed port is fine
    QVERIFY(control.setCommPort(3));
}

void TestSerialControl::openMissingDevice()
{
    const QString gone = m_comDir->filePath(QStringLiteral("ttyUSB9"));
    QVERIFY(QFile::link(gone, m_comDir->filePath(QStringLiteral("com4"))));
    SerialControl control;
    QVERIFY(control.setCommPort(4));
    QVERIFY(!control.setPortOpen(true));
    QVERIFY(!control.portOpen());
    QVERIFY2(control.errorString().contains(gone), qPrintable(control.errorString()));
    QVERIFY2(control.errorString().contains(QLatin1String("does not exist")), qPrintable(control.errorString()));
}

// Joining a group helps only where that group may read and write the device.
void TestSerialControl::groupThatMayOpen_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("advised");
    QTest::newRow("root:dialout 0660") << "dialout" << 0660 << "dialout";
    QTest::newRow("root:uucp 0660") << "uucp" << 0660 << "uucp";
    QTest::newRow("root:root 0600, as /dev/ttyS0") << "root" << 0600 << "";
    QTest::newRow("root:dialout 0640") << "dialout" << 0640 << "";
}

void TestSerialControl::groupThatMayOpen()
{
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, advised);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ttyS0"));
    QFile device(path);
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    const QByteArray native = QFile::encodeName(path);
    const struct group *entry = ::getgrnam(group.toLocal8Bit().constData());
    if (!entry || ::chown(native.constData(), ::getuid(), entry->gr_gid) != 0) {
        // A normal user may give a file only a group of its own: the same
        // modes with that group, whose name the advice then gives.
        entry = ::getgrgid(::getegid());
        QVERIFY(entry);
        QVERIFY(::chown(native.constData(), ::getuid(), entry->gr_gid) == 0);
        if (!advised.isEmpty())
            advised = QString::fromLocal8Bit(entry->gr_name);
    }
    QVERIFY(::chmod(native.constData(), mode_t(mode)) == 0);
    QCOMPARE(SerialControl::groupThatMayOpen(QFileInfo(path)), advised);
}

void TestSerialControl::secondControlIsRefused_data()
{
    QTest::addColumn<int>("secondCom");
    QTest::addColumn<bool>("throughAlias");
    QTest::newRow("same COM port") << 1 << false;
    // Two names for one device are still one port, also through a link to a
    // link, as /dev/serial/by-id gives.
    QTest::newRow("another COM port") << 2 << false;
    QTest::newRow("another COM port, by alias") << 2 << true;
}

void TestSerialControl::secondControlIsRefused()
{
    QFETCH(int, secondCom);
    QFETCH(bool, throughAlias);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    if (throughAlias) {
        const QString alias = m_comDir->filePath(QStringLiteral("usb-adapter"));
        QVERIFY(QFile::link(pty.slavePath(), alias));
        QVERIFY(QFile::link(alias, m_comDir->filePath(QStringLiteral("com2"))));
    } else {
        link(2, pty);
    }

    SerialControl first;
    QVERIFY2(first.setPortOpen(true), qPrintable(first.errorString()));
    SerialControl second;
    QVERIFY(second.setCommPort(secondCom));
    QVERIFY(!second.setPortOpen(true));
    QVERIFY(!second.portOpen());
    QVERIFY2(second.errorString().contains(QLatin1String("in use")), qPrintable(second.errorString()));
    QVERIFY2(second.errorString().contains(QFileInfo(pty.slavePath()).canonicalFilePath()),
             qPrintable(second.errorString()));
    QVERIFY(first.portOpen());

    // Once the first lets go, the port is free.
    QVERIFY(first.setPortOpen(false));
    QVERIFY2(second.setPortOpen(true), qPrintable(second.errorString()));
    QVERIFY(second.output("ok"));
    QCOMPARE(readFromMaster(pty, 2), QByteArray("ok"));
}

// util-linux's flock(1) takes the lock every serial program shares: the port
// is refused, naming the device and the process that holds it.
void TestSerialControl::deviceLockedByAnotherProgram()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("--exclusive"), QStringLiteral("--nonblock"),
                                           pty.slavePath(), QStringLiteral("-c"),
                                           QStringLiteral("echo locked; exec cat")});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("locked"), 5000);

    SerialControl control;
    QVERIFY(!control.setPortOpen(true));
    QVERIFY(!control.portOpen());
    QCOMPARE(control.openFailure(), SerialControl::OpenFailure::InUse);
    const QString device = QFileInfo(pty.slavePath()).canonicalFilePath();
    QCOMPARE(control.failedDevice(), device);
    QCOMPARE(control.holder().pid, holder.processId());
    QCOMPARE(control.holder().name, QStringLiteral("flock"));
    QCOMPARE(control.errorString(), QStringLiteral("%1 is in use by another program: flock (pid %2)")
                                        .arg(device).arg(holder.processId()));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
}

// The port held here keeps flock(1) out, also when it runs as root.
void TestSerialControl::otherProgramsSeeTheLock()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    const QStringList probe{QStringLiteral("--exclusive"), QStringLiteral("--nonblock"), pty.slavePath(),
                            QStringLiteral("true")};
    // Root opens the device in spite of its exclusive mode and meets the lock
    // (status 1); any other user cannot open it (EX_NOINPUT).
    QCOMPARE(QProcess::execute(QStringLiteral("flock"), probe), ::geteuid() == 0 ? 1 : 66);
    QVERIFY(control.setPortOpen(false));
    QCOMPARE(QProcess::execute(QStringLiteral("flock"), probe), 0);
}

void TestSerialControl::thresholdRaisesOneEvent()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    EventLog log;
    log.attach(control);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(13);

    const QByteArray reply = QByteArray::fromHex("010308000a0014001e00282f5d");
    QCOMPARE(reply.size(), 13);
    QVERIFY(pty.write(reply.left(12)));
    QTRY_COMPARE_WITH_TIMEOUT(control.inBufferCount(), 12, 5000);
    QVERIFY(deliverQueued(&control));
    QVERIFY(log.events.isEmpty());

    QVERIFY(pty.write(reply.mid(12)));
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 1, 5000);
    QVERIFY(deliverQueued(&control));
    QCOMPARE(log.events, QList<int>{SerialControl::EvReceive});
    QCOMPARE(log.inputs, QList<QByteArray>{reply});
    QCOMPARE(control.inBufferCount(), 0);
}

void TestSerialControl::bytesAfterTheEventAreRead_data()
{
    // The window's queued delivery, and the command line's at the end of a batch,
    // where the handler runs while the port is still handing that batch over.
    QTest::addColumn<bool>("direct");
    QTest::newRow("queued") << false;
    QTest::newRow("direct") << true;
}

// Bytes that came in after the event was raised, before the handler reads, are
// part of what it reads: the discard after the read must not take them.
void TestSerialControl::bytesAfterTheEventAreRead()
{
    QFETCH(bool, direct);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    // A second look at the device, to see when the late bytes are there to read.
    // It is opened first: once the control holds the device exclusively, only
    // root may open it again.
    const int watcher = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(watcher >= 0);
    SerialControl control;
    control.setDirectDelivery(direct);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(3);

    QList<QByteArray> taken;
    bool late = false;
    connect(&control, &SerialControl::OnComm, this, [&] {
        if (!late) {
            late = true;
            pollfd readable{watcher, POLLIN, 0};
            if (!pty.write(QByteArray::fromHex("0405")) || ::poll(&readable, 1, 3000) != 1)
                return;
        }
        taken << control.input();
        control.setInBufferCount(0);
    });
    QVERIFY(pty.write(QByteArray::fromHex("010203")));
    QTRY_VERIFY_WITH_TIMEOUT(!taken.isEmpty(), 5000);
    ::close(watcher);
    QCOMPARE(taken, QList<QByteArray>{QByteArray::fromHex("0102030405")});
}

void TestSerialControl::thresholdZeroRaisesNoReceive()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    EventLog log;
    log.attach(control);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(0);

    QVERIFY(pty.write("\x01\x03\x02"));
    QTRY_COMPARE_WITH_TIMEOUT(control.inBufferCount(), 3, 5000);
    QVERIFY(deliverQueued(&control));
    QVERIFY(log.events.isEmpty());
    QCOMPARE(control.input(), QByteArray("\x01\x03\x02"));
    QCOMPARE(control.inBufferCount(), 0);
}

void TestSerialControl::silentInterval_data()
{
    // 3.5 characters of start, data, parity and stop bits, and 1.75 ms above
    // 19200 baud, as the line's rules fix them.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<qint64>("us");
    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << qint64(3646);
    QTest::newRow("19200,N,8,1") << "19200,N,8,1" << qint64(1823);
    QTest::newRow("38400,N,8,1") << "38400,N,8,1" << qint64(1750);
    QTest::newRow("115200,N,8,1") << "115200,N,8,1" << qint64(1750);
    QTest::newRow("9600,E,8,1") << "9600,E,8,1" << qint64(4011);
    QTest::newRow("1200,N,8,2") << "1200,N,8,2" << qint64(32084);
    QTest::newRow("2400,N,5,1.5") << "2400,N,5,1.5" << qint64(10938);
}

void TestSerialControl::silentInterval()
{
    QFETCH(QString, settings);
    QFETCH(qint64, us);
    SerialControl control;
    QVERIFY(control.setSettings(settings));
    QCOMPARE(control.silentIntervalUs(), us);
}

void TestSerialControl::receiveTimeoutHandsOverShortBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("inputs");

    const QByteArray reply = QByteArray::fromHex("010308092911D7006401C25BF2");
    // The board's refusal is five bytes, far short of a reading's thirteen.
    QTest::newRow("exception reply") << QByteArray::fromHex("018302C0F1")
                                     << QList<QByteArray>{QByteArray::fromHex("018302C0F1")};
    QTest::newRow("reply cut short") << reply.left(12) << QList<QByteArray>{reply.left(12)};
    QTest::newRow("one byte") << QByteArray::fromHex("FF") << QList<QByteArray>{QByteArray::fromHex("FF")};
    // At the threshold the event comes at once, and the time-out adds none.
    QTest::newRow("whole reply") << reply << QList<QByteArray>{reply};
    QTest::newRow("reply and more") << reply + QByteArray::fromHex("00")
                                    << QList<QByteArray>{reply + QByteArray::fromHex("00")};
}

void TestSerialControl::receiveTimeoutHandsOverShortBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, inputs);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY(control.setSettings(QStringLiteral("9600,N,8,1")));
    control.setReceiveTimeout(true);
    QVERIFY(control.receiveTimeout());
    EventLog log;
    log.attach(control);
    QElapsedTimer clock;
    qint64 firstEventUs = -1;
    connect(&control, &SerialControl::OnComm, this, [&] {
        if (firstEventUs < 0)
            firstEventUs = clock.nsecsElapsed() / 1000;
    });
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(13);

    clock.start();
    QVERIFY(pty.write(bytes));
    QTRY_COMPARE_WITH_TIMEOUT(log.inputs.size(), inputs.size(), 5000);
    // Short bytes wait for the silent interval after they came, never less.
    if (bytes.size() < 13)
        QVERIFY2(firstEventUs >= control.silentIntervalUs(), qPrintable(QString::number(firstEventUs)));
    // Nothing more comes once the buffer is empty, quiet as the line stays.
    QVERIFY(deliverQueued(&control));
    QCOMPARE(log.inputs, inputs);
    QCOMPARE(log.events, QList<int>(inputs.size(), SerialControl::EvReceive));
    QCOMPARE(control.inBufferCount(), 0);
}

void TestSerialControl::receiveTimeoutIsNotLate_data()
{
    // The silent interval each rate's rules give, in microseconds.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<qint64>("silentUs");
    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << qint64(3646);
    QTest::newRow("38400,N,8,1") << "38400,N,8,1" << qint64(1750);
    QTest::newRow("1200,N,8,2") << "1200,N,8,2" << qint64(32084);
}

void TestSerialControl::receiveTimeoutIsNotLate()
{
    QFETCH(QString, settings);
    QFETCH(qint64, silentUs);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY(control.setSettings(settings));
    control.setReceiveTimeout(true);
    EventLog log;
    log.attach(control);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(13);

    // A short reply is handed over about one silent interval after it came. A
    // loaded machine delays single tries, never all of them: the quickest of a
    // few bounds the hand-over from above.
    const QByteArray refusal = QByteArray::fromHex("018302C0F1");
    qint64 quickestUs = std::numeric_limits<qint64>::max();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        QSignalSpy spy(&control, &SerialControl::OnComm);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(pty.write(refusal));
        QVERIFY(spy.wait(5000));
        const qint64 us = clock.nsecsElapsed() / 1000;
        QVERIFY2(us >= silentUs, qPrintable(QString::number(us)));
        quickestUs = qMin(quickestUs, us);
        QCOMPARE(log.inputs.size(), attempt);
        QCOMPARE(log.inputs.last(), refusal);
    }
    const qint64 roomUs = 10'000;
    QVERIFY2(quickestUs <= silentUs + roomUs,
             qPrintable(QStringLiteral("quickest of 5: %1 us").arg(quickestUs)));
}

void TestSerialControl::inBufferCountZeroDiscards_data()
{
    QTest::addColumn<bool>("letItArrive");
    // Bytes already taken into the control, and bytes still with the driver.
    QTest::newRow("buffered") << true;
    QTest::newRow("still in the terminal") << false;
}

void TestSerialControl::inBufferCountZeroDiscards()
{
    QFETCH(bool, letItArrive);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));

    QVERIFY(pty.write("late reply"));
    if (letItArrive)
        QTRY_COMPARE_WITH_TIMEOUT(control.inBufferCount(), 10, 5000);
    control.setInBufferCount(0);
    QCOMPARE(control.inBufferCount(), 0);

    // Whatever comes first after the discard must be the new reply alone.
    EventLog log;
    log.attach(control);
    control.setRThreshold(3);
    QVERIFY(pty.write("new"));
    QTRY_VERIFY_WITH_TIMEOUT(!log.inputs.isEmpty(), 5000);
    QCOMPARE(log.inputs.first(), QByteArray("new"));
}

void TestSerialControl::outputArrivesInOrder()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY(!control.output("closed"));
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));

    // Every byte value, so that no line discipline translates or swallows any.
    QByteArray expected;
    for (int frame = 0; frame < 8; ++frame) {
        QByteArray bytes = allByteValues();
        bytes.prepend(char(frame));
        QVERIFY(control.output(bytes));
        expected += bytes;
    }
    QCOMPARE(readFromMaster(pty, int(expected.size())), expected);
}

void TestSerialControl::peerGoesAway()
{
    auto pty = std::make_unique<PseudoTerminal>();
    QVERIFY(pty->isValid());
    link(1, *pty);
    SerialControl control;
    EventLog log;
    log.attach(control);
    control.setRThreshold(1);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));

    pty->close();
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(SerialControl::EvDeviceGone), 5000);
    QVERIFY(!control.portOpen());
    QVERIFY(deliverQueued(&control));
    QCOMPARE(log.count(SerialControl::EvDeviceGone), 1);
    QVERIFY(!control.output("x"));

    // A new device behind COM1: the same control opens it and talks.
    pty = std::make_unique<PseudoTerminal>();
    QVERIFY(pty->isValid());
    link(1, *pty);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    QCOMPARE(control.deviceName(), QFileInfo(pty->slavePath()).canonicalFilePath());
    QVERIFY(control.output("ping"));
    QCOMPARE(readFromMaster(*pty, 4), QByteArray("ping"));
    QVERIFY(pty->write("pong"));
    QTRY_COMPARE_WITH_TIMEOUT(log.inputs.join(), QByteArray("pong"), 5000);
}

void TestSerialControl::bufferIsBounded()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    EventLog log;
    log.attach(control);
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(0);

    QByteArray flood;
    for (int i = 0; i < 10000; ++i)
        flood.append(char(i * 7 % 251));
    QVERIFY(pty.write(flood));
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(SerialControl::EvRxOver), 5000);
    QCOMPARE(control.inBufferCount(), SerialControl::bufferLimit);
    QCOMPARE(log.count(SerialControl::EvReceive), 0);
    // The oldest bytes are kept; the overflow is what is lost.
    QCOMPARE(control.input(), flood.left(SerialControl::bufferLimit));

    // Room again: the rest of the flood or a new reply is taken in.
    QVERIFY(pty.write("tail"));
    QTRY_VERIFY_WITH_TIMEOUT(control.inBufferCount() > 0, 5000);
    QVERIFY(control.inBufferCount() <= SerialControl::bufferLimit);
}

void TestSerialControl::handlerNeverNests()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    link(1, pty);
    SerialControl control;
    QVERIFY2(control.setPortOpen(true), qPrintable(control.errorString()));
    control.setRThreshold(1);

    // The first handler lets the event loop run (as a message box would) while
    // three more batches arrive and it writes a request. None of that may call
    // the handler again before it returns, and the batches make one event.
    int depth = 0, maxDepth = 0, calls = 0;
    QList<QByteArray> inputs;
    bool outputInsideHandler = false;
    connect(&control, &SerialControl::OnComm, this, [&] {
        ++depth;
        maxDepth = qMax(maxDepth, depth);
        ++calls;
        if (control.commEvent() == SerialControl::EvReceive)
            inputs.append(control.input());
        if (calls == 1) {
            int expected = 0;
            for (const char *batch : {"a", "b", "c"}) {
                QVERIFY(pty.write(batch));
                ++expected;
                QVERIFY(QTest::qWaitFor([&] { return control.inBufferCount() == expected; }, 5000));
            }
            outputInsideHandler = control.output("req");
        }
        --depth;
    });

    bool insideOutput = false;
    connect(&control, &SerialControl::OnComm, this, [&] { QVERIFY(!insideOutput); }, Qt::DirectConnection);

    QVERIFY(pty.write("1"));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 5000);
    insideOutput = true;
    QVERIFY(control.output("next"));
    insideOutput = false;
    QVERIFY(deliverQueued(&control));

    QCOMPARE(maxDepth, 1);
    QCOMPARE(calls, 2);
    QCOMPARE(inputs, (QList<QByteArray>{"1", "abc"}));
    QVERIFY(outputInsideHandler);
    QCOMPARE(readFromMaster(pty, 7), QByteArray("reqnext"));
}

QTEST_GUILESS_MAIN(TestSerialControl)
#include "tst_serialcontrol.moc"
