// The synced CSV file on the system's own calls: a new file gets its header, an
// existing one is appended to under it (a row cut short ended first), a reader
// may hold it open meanwhile, and a file removed under it is noticed. In a
// folder with Chinese characters too, which Windows takes only in UTF-16.
#include "core/SyncedCsvFile.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

using namespace envpanel;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Wine, where a Windows test runs here, has a limit of its own below.
bool runsUnderWine()
{
    return QLibrary(QStringLiteral("ntdll")).resolve("wine_get_version") != nullptr;
}

// A temporary folder with the case's subfolder in it.
struct Folder {
    QTemporaryDir root;
    QString path;

    explicit Folder(const QString &subfolder)
    {
        path = root.path();
        if (!subfolder.isEmpty() && QDir(path).mkdir(subfolder))
            path = QDir(path).filePath(subfolder);
    }
    QString file(const QString &name) const { return QDir(path).filePath(name); }
};

} // namespace

class TestSyncedCsvFile : public QObject
{
    Q_OBJECT

private slots:
    void appends_data();
    void appends();
    void readerMeanwhile_data();
    void readerMeanwhile();
    void removedFileIsNoticed_data();
    void removedFileIsNoticed();

private:
    void folders();
};

void TestSyncedCsvFile::folders()
{
    QTest::addColumn<QString>("subfolder");
    QTest::newRow("plain folder") << QString();
    QTest::newRow("Chinese folder") << QStringLiteral("温湿度记录 二号线");
}

void TestSyncedCsvFile::appends_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray header("time,station");
    for (const QString &subfolder : {QString(), QStringLiteral("温湿度记录 二号线")}) {
        const QByteArray where = subfolder.isEmpty() ? "plain folder" : "Chinese folder";
        QTest::addRow("%s, new file", where.constData()) << subfolder << QByteArray() << QByteArray("time,station\nrow 1\n");
        QTest::addRow("%s, under its header", where.constData())
            << subfolder << header + "\nrow 0\n" << QByteArray("time,station\nrow 0\nrow 1\n");
        QTest::addRow("%s, a row cut short", where.constData())
            << subfolder << header + "\nrow 0\nro" << QByteArray("time,station\nrow 0\nro\nrow 1\n");
    }
}

void TestSyncedCsvFile::appends()
{
    QFETCH(QString, subfolder);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const Folder folder(subfolder);
    QVERIFY(folder.root.isValid());
    const QString path = folder.file(QStringLiteral("读数.csv"));
    if (!before.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }

    SyncedCsvFile csv;
    QVERIFY2(csv.open(path.toStdString(), "time,station"), qPrintable(QString::number(csv.error())));
    QVERIFY(csv.writeRow("row 1"));
    csv.close();
    QCOMPARE(contentOf(path), after);
}

void TestSyncedCsvFile::readerMeanwhile_data()
{
    folders();
}

// A spreadsheet or a collector that has the log open must not stop the rows.
void TestSyncedCsvFile::readerMeanwhile()
{
    QFETCH(QString, subfolder);
    const Folder folder(subfolder);
    QVERIFY(folder.root.isValid());
    const QString path = folder.file(QStringLiteral("log.csv"));

    SyncedCsvFile csv;
    QVERIFY(csv.open(path.toStdString(), "time,station"));
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QVERIFY(csv.writeRow("row 1"));
    QVERIFY(csv.writeRow("row 2"));
    QCOMPARE(reader.readAll(), QByteArray("time,station\nrow 1\nrow 2\n"));
}

void TestSyncedCsvFile::removedFileIsNoticed_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<bool>("replaced");
    for (const QString &subfolder : {QString(), QStringLiteral("温湿度记录 二号线")}) {
        const QByteArray where = subfolder.isEmpty() ? "plain folder" : "Chinese folder";
        QTest::addRow("%s, removed", where.constData()) << subfolder << false;
        // Moved aside (a log rotated by hand) and another in its place.
        QTest::addRow("%s, replaced", where.constData()) << subfolder << true;
    }
}

void TestSyncedCsvFile::removedFileIsNoticed()
{
    QFETCH(QString, subfolder);
    QFETCH(bool, replaced);
    const Folder folder(subfolder);
    QVERIFY(folder.root.isValid());
    const QString path = folder.file(QStringLiteral("log.csv"));

    SyncedCsvFile csv;
    QVERIFY(csv.open(path.toStdString(), "time,station"));
    if (replaced) {
        QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        QFile other(path);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("someone else's\n");
        other.close();
    } else {
        QVERIFY(QFile::remove(path));
        if (runsUnderWine())
            QEXPECT_FAIL("", "wine keeps a removed file's name, and says nothing of its removal, until it is closed",
                         Abort);
    }
    QVERIFY(!csv.writeRow("row 1"));
    QCOMPARE(csv.error(), SyncedCsvFile::replacedError);
    QVERIFY(!csv.isOpen());
}

QTEST_APPLESS_MAIN(TestSyncedCsvFile)

#include "tst_syncedcsvfile.moc"
