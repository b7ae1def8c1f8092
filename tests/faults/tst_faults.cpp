// The window driven as an operator drives it while the simulated board
// misbehaves: it goes away, floods the line, answers wrongly, late or not at
// all; and start-up from settings files far larger than they should be.
#include "support/ProcessMeter.h"
#include "support/WindowHarness.h"
#include "ui/LampImage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <memory>

using namespace envpanel;

namespace {

// The board's registers pinned to the worked example 09 29 11 D7 00 64 01 C2,
// and the texts the window shows for them.
const QString fixedRegisters = QStringLiteral("0929,11D7,0064,01C2");
const std::array<QString, 4> fixedTexts = {QStringLiteral("23.45"), QStringLiteral("45.67"),
                                           QStringLiteral("100"), QStringLiteral("450")};

constexpr qint64 MiB = 1024 * 1024;
// What any of these faults may add to the resident set, at most.
constexpr qint64 memoryBound = 16 * MiB;

// Whether the board's values must come up in the end, must not, or may.
enum Shown { Never, InTheEnd, Either };

int counter(const QLabel *label)
{
    return label->text().toInt();
}

// Every text a value box takes, from the moment of attach().
class ValueLog
{
public:
    void attach(frmMainUi &ui)
    {
        for (size_t i = 0; i < ui.txtValue.size(); ++i) {
            QObject::connect(ui.txtValue[i], &QLineEdit::textChanged, &m_context,
                             [this, i](const QString &text) { shown[i].append(text); });
        }
    }
    // Texts other than the board's own values, as "box: text" items.
    QStringList foreign() const
    {
        QStringList wrong;
        for (size_t i = 0; i < shown.size(); ++i) {
            for (const QString &text : shown[i]) {
                if (text != fixedTexts[i])
                    wrong << QStringLiteral("txtValue(%1): %2").arg(i).arg(text);
            }
        }
        return wrong;
    }
    bool anyChange() const
    {
        for (const QStringList &texts : shown) {
            if (!texts.isEmpty())
                return true;
        }
        return false;
    }

    std::array<QStringList, 4> shown;

private:
    QObject m_context; // ends the connections with the log
};

// What a fault has added to memory: the peak of the resident set since mark()
// where the kernel keeps one for us, else the present one. AddressSanitizer
// keeps freed memory in quarantine, where it stays resident; there the heap in
// use is what tells.
class MemoryMark
{
public:
    void mark()
    {
        m_peakReset = ProcessMeter::resetPeakResident();
        m_start = now();
    }
    qint64 growth() const { return now() - m_start; }
    QByteArray describe() const
    {
        return QStringLiteral("%1 grew by %2 KiB").arg(what()).arg(growth() / 1024).toLatin1();
    }

private:
    qint64 now() const
    {
        if (ProcessMeter::underAddressSanitizer())
            return ProcessMeter::heapBytesInUse();
        return m_peakReset ? ProcessMeter::peakResidentBytes() : ProcessMeter::residentBytes();
    }
    QString what() const
    {
        if (ProcessMeter::underAddressSanitizer())
            return QStringLiteral("heap in use");
        return m_peakReset ? QStringLiteral("peak resident set") : QStringLiteral("resident set");
    }

    bool m_peakReset = false;
    qint64 m_start = 0;
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> m_sw;

    bool startWithBoard(const QStringList &arguments)
    {
        if (!m_sw->startBoard(arguments)) {
            qWarning("board: %s", qPrintable(m_sw->board().errorString()));
            return false;
        }
        return m_sw->start() && m_sw->window().serialControl().portOpen();
    }

private slots:
    void init() { m_sw = std::make_unique<WindowHarness>(); }
    void cleanup() { m_sw.reset(); }

    // The board's device closes while the cycle runs: the window treats it as a
    // closed port and waits without spinning.
    void boardGoesAwayMidCycle()
    {
        QVERIFY(startWithBoard({"--fixed", fixedRegisters, "--exit-after", "5"}));
        frmMain &w = m_sw->window();
        auto &ui = m_sw->ui();
        m_sw->startCycle(50);

        QTRY_VERIFY_WITH_TIMEOUT(!m_sw->board().isRunning(), 5000);
        QCOMPARE(m_sw->board().exitCode(), 0);
        const qint64 cpuStart = ProcessMeter::cpuTimeNs();
        QElapsedTimer wall;
        wall.start();

        QTRY_VERIFY_WITH_TIMEOUT(!w.serialControl().portOpen(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.commReady(), 3000);
        QCOMPARE(m_sw->lampOnTop(),
                 static_cast<QWidget *>(ui.imgNotConnected));
        QVERIFY(w.pollTimer().isActive());
        // What the board said before it went stays on show.
        for (size_t i = 0; i < fixedTexts.size(); ++i)
            QCOMPARE(ui.txtValue[i]->text(), fixedTexts[i]);
        QVERIFY(m_sw->messages().isEmpty());

        // Paused: the ticks go on and send nothing.
        const QString pausedAt = ui.lblCounter->text();
        QSignalSpy ticks(&w.pollTimer(), &QTimer::timeout);
        QVERIFY(QTest::qWaitFor([&] { return ticks.count() >= 10; }, 5000));
        QCOMPARE(ui.lblCounter->text(), pausedAt);
        QVERIFY(!w.commReady());

        const qint64 cpu = ProcessMeter::cpuTimeNs() - cpuStart;
        const qint64 elapsed = wall.nsecsElapsed();
        qInfo("after the board went away: %lld ms of CPU in %lld ms", cpu / 1000000, elapsed / 1000000);
        QVERIFY2(cpu < elapsed / 2,
                 qPrintable(QStringLiteral("%1 ms of CPU in %2 ms after the board went away")
                                .arg(cpu / 1000000)
                                .arg(elapsed / 1000000)));
    }

    // Noise far beyond any reply: memory stays bounded, the timer keeps its
    // period, and nothing in the noise reaches a value box.
    void noiseFlood()
    {
        // Well past the bound: a receive side that kept what it cannot use would show.
        constexpr qint64 floodBytes = memoryBound + 8 * MiB;
        QVERIFY(startWithBoard({"--flood", QString::number(floodBytes), "--silent", "--seed", "1"}));
        frmMain &w = m_sw->window();
        auto &ui = m_sw->ui();
        ValueLog values;
        values.attach(ui);
        QSignalSpy events(&w.serialControl(), &MSComm::OnComm);

        QElapsedTimer clock;
        clock.start();
        QList<qint64> tickTimes;
        QObject context;
        connect(&w.pollTimer(), &QTimer::timeout, &context, [&] { tickTimes.append(clock.elapsed()); });

        MemoryMark memory;
        memory.mark();
        const QString board = QFileInfo(BoardSimProcess::executable()).fileName();
        constexpr int period = 50;
        m_sw->startCycle(period);

        // The board has written the whole flood once the pseudo-terminal took its
        // last byte: by then the window's side has read or discarded the rest.
        const auto floodWritten = [&] { return ProcessMeter::childBytesWritten(board) >= floodBytes; };
        QVERIFY2(QTest::qWaitFor(floodWritten, 120000),
                 qPrintable(QStringLiteral("the board wrote %1 bytes of the flood").arg(ProcessMeter::childBytesWritten(board))));
        const qsizetype ticksInFlood = tickTimes.size();
        QVERIFY(QTest::qWaitFor([&] { return tickTimes.size() >= ticksInFlood + 10; }, 5000));

        qint64 longestGap = 0;
        for (qsizetype i = 1; i < tickTimes.size(); ++i)
            longestGap = std::max(longestGap, tickTimes[i] - tickTimes[i - 1]);
        qInfo("flood of %lld bytes: %lld ticks, longest gap %lld ms, %s", floodBytes,
              qint64(tickTimes.size()), longestGap, memory.describe().constData());
        QVERIFY2(longestGap < 40 * period,
                 qPrintable(QStringLiteral("%1 ms without a tick").arg(longestGap)));
        QVERIFY2(memory.growth() < memoryBound, memory.describe());

        QVERIFY(!events.isEmpty());
        QCOMPARE(counter(ui.lblErrCounter), 1 + int(events.count()));
        QCOMPARE(counter(ui.lblCounter), 1 + int(tickTimes.size()));
        QVERIFY2(!values.anyChange(), qPrintable(values.foreign().join(QStringLiteral("; "))));
        QVERIFY(w.serialControl().portOpen());
        QVERIFY(m_sw->messages().isEmpty());
    }

    void faultyReplies_data()
    {
        QTest::addColumn<QStringList>("faults");
        // Whether receive events come at all: a reply shorter than the awaited
        // length is handed over once the line has gone quiet after it.
        QTest::addColumn<bool>("receives");
        QTest::addColumn<int>("shown");
        // What 串口接收数据 shows in the end, where every reply is the same.
        QTest::addColumn<QString>("lastShown");

        QTest::newRow("bad checksum") << QStringList{"--bad-crc"} << true << int(Never) << QString();
        QTest::newRow("bad checksum every third") << QStringList{"--bad-crc", "--fault-every", "3"} << true
                                                  << int(InTheEnd) << QString();
        QTest::newRow("truncated to 5") << QStringList{"--truncate", "5"} << true << int(Never)
                                        << QStringLiteral(" 01 03 08 09 29");
        QTest::newRow("one byte short") << QStringList{"--truncate", "12"} << true << int(Never)
                                        << QStringLiteral(" 01 03 08 09 29 11 D7 00 64 01 C2 5B");
        QTest::newRow("silent") << QStringList{"--silent"} << false << int(Never) << QString();
        QTest::newRow("late, 120 ms at a 50 ms period") << QStringList{"--delay", "120"} << true << int(InTheEnd)
                                                        << QString();
        // The board refuses: the technician sees the refusal, not a dead line.
        QTest::newRow("exception 2") << QStringList{"--exception", "2"} << true << int(Never)
                                     << QStringLiteral(" 01 83 02 C0 F1");
        QTest::newRow("exception 4 every other") << QStringList{"--exception", "4", "--fault-every", "2"} << true
                                                 << int(InTheEnd) << QString();
        QTest::newRow("another board answers") << QStringList{"--wrong-address"} << true << int(Never) << QString();
        QTest::newRow("noise before the reply") << QStringList{"--noise", "5", "--seed", "7"} << true << int(Either)
                                                << QString();
    }
    void faultyReplies()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, receives);
        QFETCH(int, shown);
        QFETCH(QString, lastShown);
        QVERIFY(startWithBoard(QStringList{"--fixed", fixedRegisters} + faults));
        frmMain &w = m_sw->window();
        auto &ui = m_sw->ui();
        ValueLog values;
        values.attach(ui);
        QSignalSpy events(&w.serialControl(), &MSComm::OnComm);
        QSignalSpy handled(&w, &frmMain::replyHandled);
        QSignalSpy ticks(&w.pollTimer(), &QTimer::timeout);

        m_sw->startCycle(50);
        QVERIFY(QTest::qWaitFor([&] { return ticks.count() >= 12; }, 10000));
        if (receives)
            QTRY_VERIFY_WITH_TIMEOUT(handled.count() >= 3, 5000);
        if (shown == InTheEnd) {
            for (size_t i = 0; i < fixedTexts.size(); ++i)
                QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[i]->text(), fixedTexts[i], 3000);
        }
        QTest::mouseClick(ui.cmdStopOnce, Qt::LeftButton);

        // One request a tick, one count a receive event, nothing else.
        QCOMPARE(counter(ui.lblCounter), 1 + int(ticks.count()));
        QCOMPARE(counter(ui.lblErrCounter), 1 + int(events.count()));
        QCOMPARE(w.recvCount(), counter(ui.lblErrCounter));
        if (!receives) {
            QCOMPARE(events.count(), 0);
            QCOMPARE(ui.txtState->toPlainText(), QString());
        }
        // The last tick's request emptied it; its answer is still on the way.
        if (!lastShown.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(ui.txtState->toPlainText(), lastShown, 2000);
        QVERIFY2(values.foreign().isEmpty(), qPrintable(values.foreign().join(QStringLiteral("; "))));
        if (shown == Never) {
            QVERIFY(!values.anyChange());
            // Not one reply was sound: the lamp never went green.
            QCOMPARE(m_sw->lampOnTop(),
                     static_cast<QWidget *>(ui.ImgYellow));
        }
        QVERIFY(m_sw->messages().isEmpty());
    }

    void hugeCommSet_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("starts");
        QTest::newRow("eight numbers, then 100 MB") << QByteArray("1,9600,0,0,0,0,0,0\n") << true;
        QTest::newRow("100 MB of NUL bytes") << QByteArray() << false;
    }
    void hugeCommSet()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, starts);
        QVERIFY(m_sw->startBoard({}));
        {
            QFile file(m_sw->commSetPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(head), head.size());
            // The rest is a hole: 100 MB on disk without writing them.
            QVERIFY(file.resize(100 * 1000 * 1000));
        }
        MemoryMark memory;
        memory.mark();
        QString error;
        QCOMPARE(m_sw->load(&error), starts);
        qInfo("%s", memory.describe().constData());
        QVERIFY2(memory.growth() < memoryBound, memory.describe());
        QCOMPARE(error.isEmpty(), starts);
        QCOMPARE(m_sw->window().serialControl().portOpen(), starts);
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
