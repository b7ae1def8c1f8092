// The CSV log: the rows it writes, appending, standard output, and every way
// writing can fail.
#include "trend/CsvLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using envpanel::CsvLog;
using envpanel::Reading;

namespace {

const char header[] = "time,station,temperature_c,humidity_rh,illuminance_lux,co2_ppm";

// Fills the registers from the first on and leaves the rest unset, as after a short reply:
// {0x0929, 0x11D7} gives temperature and humidity but no illuminance or CO2. The list must not be
// longer than the registers a Reading holds.
Reading reading(std::uint8_t station, std::initializer_list<int> registers)
{
    Reading r;
    r.station = station;
    std::size_t k = 0;
    for (int value : registers)
        r.registers[k++] = std::uint16_t(value);
    return r;
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one empty piece too many. Only that one is dropped,
    // so a blank line inside the file still counts.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    // The C library keeps the zone it has already read; tzset() makes it look at TZ again.
    tzset();
}

// Started as a child: writes rows to standard output until writing fails,
// then exits with 3 (the log stopped, the program did not die of it).
int childWritingToStandardOutput(int rows)
{
    // The exit code tells the parent how it ended: 0 when all rows were written, 2 when the log
    // did not open, 3 when a write failed, 4 when writing without a limit never failed.
    CsvLog log;
    if (!log.open(QStringLiteral("-")))
        return 2;
    const Reading r = reading(1, {0x0929, 0x11D7, 0x0064, 0x01C2});
    // A negative count means no limit.
    for (int i = 0; rows < 0 || i < rows; ++i) {
        if (!log.write(QDateTime::currentDateTime(), r))
            return 3;
        // The pause gives the reader time to go away. With the cap below, the child gives up after
        // about 1000 rows, some ten seconds, well inside the parent's wait of twenty.
        if (rows < 0)
            usleep(10000);
        if (rows < 0 && i > 1000)
            return 4;
    }
    return 0;
}

} // namespace

class TestCsvLog : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void appendsUnderOneHeader();
    void standardOutput();
    void standardOutputClosed();
    void failure_data();
    void failure();
    void pipeWithAReader();

private:
    // Shared by the tests that use plain files, which keep apart by file name; it is removed with
    // the test object.
    QTemporaryDir m_dir;
};

void TestCsvLog::rows_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Reading>("input");
    QTest::addColumn<QString>("expected");
    // At 2026-12-31 00:45:12.345 UTC, in the zone the program runs in.
    QTest::newRow("four registers, Shanghai") << QByteArray("Asia/Shanghai") << reading(1, {0x0929, 0x11D7, 0x0064, 0x01C2})
                                              << QStringLiteral("2026-12-31T08:45:12.345+08:00,1,23.45,45.67,100,450");
    // 0xFFCE is -50 as a signed 16-bit number, so -0.50 in hundredths. 0xFFFF leaves its column
    // empty, while 0x0000 is a real 0 and is written.
    QTest::newRow("below zero, sensors not fitted, UTC") << QByteArray("UTC") << reading(12, {0xFFCE, 0xFFFF, 0xFFFF, 0x0000})
                                                         << QStringLiteral("2026-12-31T00:45:12.345+00:00,12,-0.50,,,0");
    // 00:45 UTC less 3:30 is 21:15 on the day before, so the date must follow the zone as well as
    // the hour. The two registers that were not sent still keep their commas.
    QTest::newRow("two registers, half an hour behind")
        << QByteArray("America/St_Johns") << reading(7, {0x0929, 0x11D7})
        << QStringLiteral("2026-12-30T21:15:12.345-03:30,7,23.45,45.67,,");
    QTest::newRow("no register, half an hour ahead") << QByteArray("Asia/Kolkata") << reading(1, {})
                                                     << QStringLiteral("2026-12-31T06:15:12.345+05:30,1,,,,");
}

void TestCsvLog::rows()
{
    QFETCH(QByteArray, zone);
    QFETCH(Reading, input);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("rows-%1.csv").arg(QTest::currentDataTag()));
    const QByteArray saved = qgetenv("TZ");
    setZone(zone);
    // The result is kept and checked only after the zone is restored: a failing QVERIFY returns at
    // once and would leave the later tests in the wrong zone.
    bool written = false;
    {
        CsvLog log;
        // 1798677912345 is 45 min 12.345 s after midnight UTC. fromMSecsSinceEpoch() gives local
        // time, which is how the zone set above reaches the row.
        written = log.open(path) && log.write(QDateTime::fromMSecsSinceEpoch(1798677912345), input);
    }
    setZone(saved);
    QVERIFY(written);
    QCOMPARE(linesOf(path), (QStringList{QString::fromLatin1(header), expected}));
}

// Opens the same file three times and counts its lines after each stage: a header and two rows,
// one more row, then a torn row and a whole one.
void TestCsvLog::appendsUnderOneHeader()
{
    const QString path = m_dir.filePath(QStringLiteral("append.csv"));
    const Reading r = reading(1, {0x0929, 0x11D7, 0x0064, 0x01C2});
    {
        CsvLog log;
        QVERIFY(log.open(path));
        QVERIFY(log.write(QDateTime::currentDateTime(), r));
        // On the disk before the log is closed.
        QCOMPARE(linesOf(path).size(), 2);
        QVERIFY(log.write(QDateTime::currentDateTime(), r));
    }
    {
        CsvLog log;
        QVERIFY(log.open(path));
        QVERIFY(log.write(QDateTime::currentDateTime(), r));
    }
    QStringList lines = linesOf(path);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.count(QString::fromLatin1(header)), 1);
    QCOMPARE(lines.first(), QString::fromLatin1(header));

    // A row cut short by a crash stays apart from the next one.
    {
        // Written past the log and without a newline, as an interrupted write would leave it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("2026-12-31T08:45:12.345+08:00,1,23.4");
    }
    {
        CsvLog log;
        QVERIFY(log.open(path));
        QVERIFY(log.write(QDateTime::currentDateTime(), r));
    }
    lines = linesOf(path);
    // The four lines from before, the torn one and the new one. Had the new row been joined to the
    // torn one, there would be five.
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines.last().endsWith(QLatin1String(",1,23.45,45.67,100,450")));
}

void TestCsvLog::standardOutput()
{
    QProcess child;
    // The child is this same executable; main() sees the option and writes rows instead of running
    // tests.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-stdout"), QStringLiteral("2")});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header and the two rows asked for.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString::fromLatin1(header));
    QVERIFY(lines[2].endsWith(QLatin1String(",1,23.45,45.67,100,450")));
}

void TestCsvLog::standardOutputClosed()
{
    // A pipe whose reader went away ends the log, not the program.
    QProcess shell;
    // PIPESTATUS is a bash feature, so plain sh will not do. The program's path goes in as $0, so
    // spaces in it need no escaping. head leaves after the header line, and a later row then meets
    // a pipe without a reader.
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" --child-stdout -1 | head -n 1 >/dev/null; echo ${PIPESTATUS[0]}"),
                 QCoreApplication::applicationFilePath()});
    QVERIFY(shell.waitForFinished(20000));
    // 3 means that write() reported the failure. A child killed by SIGPIPE would show 141 here,
    // which is 128 + 13.
    QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray("3"));
}

void TestCsvLog::failure_data()
{
    QTest::addColumn<QString>("kind");
    // False when open() itself must refuse; true when the log opens and takes a row, and only the
    // row after the file is disturbed must fail.
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("expected"); // the reason, as the operator reads it
    QTest::newRow("no such folder") << QStringLiteral("missing folder") << false << QStringLiteral("文件或文件夹不存在");
    QTest::newRow("a folder") << QStringLiteral("folder") << false << QStringLiteral("它是一个文件夹");
    // Opening /dev/full succeeds and only writing to it fails, so a refusal at this stage means
    // that open() has already tried to write.
    QTest::newRow("a full disk") << QStringLiteral("full") << false << QStringLiteral("磁盘空间不足");
    QTest::newRow("no permission") << QStringLiteral("read-only") << false << QStringLiteral("没有权限");
    // An ordinary open for writing would block until a reader came; the log has to come back with
    // a reason instead.
    QTest::newRow("a pipe nobody reads") << QStringLiteral("pipe") << false << QStringLiteral("没有程序在读这个管道");
    QTest::newRow("the file removed") << QStringLiteral("removed") << true << QStringLiteral("文件已被删除或替换");
    QTest::newRow("the file replaced") << QStringLiteral("replaced") << true << QStringLiteral("文件已被删除或替换");
}

void TestCsvLog::failure()
{
    QFETCH(QString, kind);
    QFETCH(bool, opens);
    QFETCH(QString, expected);
    // Nothing but the program's own lines on stderr.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("log.csv"));
    if (kind == QLatin1String("missing folder")) {
        path = dir.filePath(QStringLiteral("no/such/log.csv"));
    } else if (kind == QLatin1String("folder")) {
        path = dir.path();
    } else if (kind == QLatin1String("full")) {
        path = QStringLiteral("/dev/full");
    } else if (kind == QLatin1String("pipe")) {
        QVERIFY(::mkfifo(qPrintable(path), 0600) == 0);
    } else if (kind == QLatin1String("read-only")) {
        // Permission bits do not stop root, so the row would prove nothing there.
        if (geteuid() == 0)
            QSKIP("root writes to any file");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
    }

    CsvLog log;
    QString reason;
    const Reading r = reading(1, {0x0929, 0x11D7, 0x0064, 0x01C2});
    QCOMPARE(log.open(path, &reason), opens);
    if (!opens) {
        QCOMPARE(reason, expected);
        QVERIFY(!log.isOpen());
        return;
    }
    // The first row must succeed, which shows that the failure below comes from what happens to
    // the file in between.
    QVERIFY(log.write(QDateTime::currentDateTime(), r, &reason));
    if (kind == QLatin1String("removed")) {
        // The open descriptor stays valid after this and would go on taking rows that no file name
        // leads to, so the log has to notice by itself.
        QVERIFY(QFile::remove(path));
    } else {
        QFile other(dir.filePath(QStringLiteral("other.csv")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // The POSIX call replaces an existing file in one step, while QFile::rename() refuses to.
        // The path now leads to another file than the one the log has open.
        QVERIFY(::rename(qPrintable(other.fileName()), qPrintable(path)) == 0);
    }
    QVERIFY(!log.write(QDateTime::currentDateTime(), r, &reason));
    QCOMPARE(reason, expected);
    QVERIFY(!log.isOpen());
}

// A pipe that a program reads gets the rows, and nothing is said on stderr.
void TestCsvLog::pipeWithAReader()
{
    // The pattern matches any message that is not empty, so a single Qt warning fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows"));
    QVERIFY(::mkfifo(qPrintable(path), 0600) == 0);
    // The reading end must be open before the log opens its own, or the log would refuse the pipe.
    // O_NONBLOCK lets this open return although there is no writer yet.
    const int reader = ::open(qPrintable(path), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    CsvLog log;
    QString reason;
    QVERIFY2(log.open(path, &reason), qPrintable(reason));
    QVERIFY(log.write(QDateTime::currentDateTime(), reading(1, {0x0929, 0x11D7, 0x0064, 0x01C2}), &reason));
    char buffer[512];
    // One read is enough: the header and the row are both in the pipe once write() has returned,
    // and together they are far shorter than 512 bytes.
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    QVERIFY(n > 0);
    const QStringList lines = QString::fromUtf8(buffer, n).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString::fromLatin1(header));
    QVERIFY(lines[1].endsWith(QLatin1String(",1,23.45,45.67,100,450")));
}

int main(int argc, char *argv[])
{
    // Handled before the test framework sees the arguments, as it would not know this option; this
    // is why the file has a main() of its own.
    if (argc == 3 && qstrcmp(argv[1], "--child-stdout") == 0)
        return childWritingToStandardOutput(QByteArray(argv[2]).toInt());
    QCoreApplication app(argc, argv);
    TestCsvLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_csvlog.moc"
